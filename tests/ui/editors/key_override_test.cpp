/*
 * Follows a key override from the check boxes and key selectors of its page to the record the
 * simulated keyboard receives. The mask widgets are first tested alone, as a load and save of
 * bits. The fixture then opens a keyboard with two overrides and clears the request log, so the
 * tests count only writes caused by their own clicks. Each click sends a whole record at once, and
 * the tests check it both in the log and in the firmware's table.
 */
#include "ui/editors/key_override/key_override.h"

#include "entry_editor_support.h"

#include "ui/editors/key_override/key_override_widgets.h"
#include "ui/widgets/single_key_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

namespace kelo::test {
namespace {

// Lists the labels in bit order, lowest first, so expected lists must be written in that order.
// `bits` must not exceed the number of boxes the widget has: 8 for modifiers, 16 for layers.
QStringList boxes_on(const MaskChecks& mask, int bits)
{
    QStringList on;
    for (int bit = 0; bit < bits; ++bit)
        if (mask.box(bit)->isChecked())
            on << mask.box(bit)->text();
    return on;
}

TEST(ModsUITest, LoadsBitByBitAndSavesWhatIsOn)
{
    struct Case {
        int mask;
        QStringList on;
    };
    const Case cases[] = {
        {0x11, {"LCtrl", "RCtrl"}},
        {0x00, {}},
        {0x80, {"RGui"}},
        {0x0F, {"LCtrl", "LShift", "LAlt", "LGui"}},
        {0xFF, {"LCtrl", "LShift", "LAlt", "LGui", "RCtrl", "RShift", "RAlt", "RGui"}},
    };
    // One widget takes all the masks in turn, so a load must also clear boxes: 0x00 after 0x11 has
    // to switch LCtrl and RCtrl off again.
    ModsUI mods;
    QSignalSpy changed(&mods, &MaskChecks::changed);
    for (const Case& c : cases) {
        mods.load(c.mask);
        EXPECT_EQ(boxes_on(mods, 8), c.on) << c.mask;
        EXPECT_EQ(mods.save(), c.mask);
    }
    EXPECT_EQ(changed.count(), 0) << "loading emits nothing";
    // The last mask loaded was 0xFF, so this click turns bit 5 (0x20) off and leaves 0xDF.
    mods.box(5)->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(mods.save(), 0xDF);
}

TEST(LayersUITest, SixteenLayersInTwoRows)
{
    LayersUI layers;
    // 0x8101 has bits 0, 8 and 15 set: the lowest, the first of the upper byte and the highest. A
    // widget that kept only eight bits would lose two of them.
    layers.load(0x8101);
    EXPECT_EQ(boxes_on(layers, 16), (QStringList{"0", "8", "15"}));
    EXPECT_EQ(layers.save(), 0x8101);
}

// Key override i replaces LShift + KC_A + i by KC_B + i on every layer, enabled; entry 0 here is active on
// layers 0 and 2 only and needs LCtrl and RCtrl.
class KeyOverrideTest : public testing::Test {
protected:
    // Changes entry 0 before the keyboard is opened, so the page gets these values by loading.
    // Entry 1 keeps the pattern's values for comparison.
    static sim::SimOptions options()
    {
        sim::SimOptions options = dynamic_keyboard(0, 0, 2);
        options.dynamic.key_override[0].layers = 0x0005;
        options.dynamic.key_override[0].trigger_mods = 0x11;
        return options;
    }

    KeyOverrideTest() : fixture(options()), editor(fixture.place(new KeyOverride())), page(*editor.entry_page(0))
    {
        fixture.sim().clear_request_log();
    }

    // Must stay declared before `editor` and `page`: members are initialised in declaration order,
    // and each of these is obtained from the one before.
    EditorFixture fixture;
    KeyOverride& editor;
    KeyOverrideEntryUI& page;
};

TEST_F(KeyOverrideTest, APageShowsEveryFieldOfItsEntry)
{
    EXPECT_TRUE(page.enable()->isChecked());
    EXPECT_EQ(page.layers()->save(), 0x0005);
    EXPECT_EQ(page.trigger()->keycode(), QStringLiteral("KC_A"));
    EXPECT_EQ(boxes_on(*page.trigger_mods(), 8), (QStringList{"LCtrl", "RCtrl"}));
    EXPECT_EQ(page.negative_mods()->save(), 0);
    EXPECT_EQ(page.suppressed_mods()->save(), 0);
    EXPECT_EQ(page.replacement()->keycode(), QStringLiteral("KC_B"));
    // Zero although the override is enabled: the enable bit belongs to the page's own check box
    // and is not part of what the options widget saves.
    EXPECT_EQ(page.options()->save().serialize(), 0);
    EXPECT_EQ(editor.entry_page(1)->trigger_mods()->save(), 0x02);
    EXPECT_NE(page.findChild<QScrollArea*>(), nullptr);
}

TEST_F(KeyOverrideTest, EnableAllSendsOncePerBoxThatChangesWithTheMaskSoFar)
{
    page.layers()->btn_enable_all()->click();

    std::vector<int> masks;
    for (const DynamicWrite& write : dynamic_writes(fixture.sim())) {
        EXPECT_EQ(write.index, 0);
        // The layer mask is the 16-bit value at byte 4 of the record.
        masks.push_back(u16_at(write.record, 4));
    }
    std::vector<int> expected;
    // Rebuilds the expected sequence from 0x0005. Bits 0 and 2 are already on and send nothing, so
    // the masks run 0x0007, 0x000F, 0x001F and so on up to 0xFFFF, 14 in all.
    for (int bit = 0, mask = 0x0005; bit < 16; ++bit)
        if (!(mask & 1 << bit))
            expected.push_back(mask |= 1 << bit);
    EXPECT_EQ(masks, expected);
    ASSERT_EQ(masks.size(), 14u);
    EXPECT_EQ(masks.back(), 0xFFFF);
    EXPECT_EQ(fixture.sim().state().dynamic.key_override[0].layers, 0xFFFF);

    fixture.sim().clear_request_log();
    page.layers()->btn_disable_all()->click();
    // All 16 boxes are on by now, so each of them changes and sends its own write.
    EXPECT_EQ(dynamic_writes(fixture.sim()).size(), 16u);
    EXPECT_EQ(fixture.sim().state().dynamic.key_override[0].layers, 0);
}

TEST_F(KeyOverrideTest, EachOptionBoxSetsItsBitOfTheOptionsByte)
{
    struct Case {
        OptionsUI::Option box;
        const char* label;
        int bit;
    };
    // The bits are not in the order of the rows: the last two are 5 and then 4, so a box's
    // position does not give its bit.
    const Case cases[] = {
        {OptionsUI::ActivationTriggerDown, "Activate when the trigger key is pressed down", 0},
        {OptionsUI::ActivationRequiredModDown, "Activate when a necessary modifier is pressed down", 1},
        {OptionsUI::ActivationNegativeModUp, "Activate when a negative modifier is released", 2},
        {OptionsUI::OneMod, "Activate on one modifier", 3},
        {OptionsUI::NoUnregisterOnOtherKeyDown, "Don't deactivate when another key is pressed down", 5},
        {OptionsUI::NoReregisterTrigger, "Don't register the trigger key again after the override is deactivated", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(page.options()->box(c.box)->text(), QString::fromLatin1(c.label));
        fixture.sim().clear_request_log();
        page.options()->box(c.box)->click();
        auto writes = dynamic_writes(fixture.sim());
        ASSERT_EQ(writes.size(), 1u);
        // Byte 9 holds the options. The enable bit 0x80 must survive each change, so bit 3 gives
        // 0x88 and bit 5 gives 0xA0.
        EXPECT_EQ(static_cast<uint8_t>(writes[0].record[9]), 0x80 | 1 << c.bit);
        // Switches the option off again, so every case starts from 0x80. The log is not cleared in
        // between, which makes this the second write.
        page.options()->box(c.box)->click();
        writes = dynamic_writes(fixture.sim());
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(static_cast<uint8_t>(writes[1].record[9]), 0x80);
    }
}

TEST_F(KeyOverrideTest, ClearingEnableSendsBit7ClearAndEverythingElseAsItWas)
{
    // A copy, not a reference, because the click below changes the table entry itself.
    const sim::SimKeyOverride before = fixture.sim().state().dynamic.key_override[0];
    page.enable()->click();

    const auto writes = dynamic_writes(fixture.sim());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, 0);
    // Only the options differ from the earlier state, so comparing the whole struct also catches a
    // field that was lost when the record was put together.
    sim::SimKeyOverride expected = before;
    expected.options = 0x00;
    EXPECT_EQ(fixture.sim().state().dynamic.key_override[0], expected);
    EXPECT_EQ(static_cast<uint8_t>(writes[0].record[9]), 0x00);
}

TEST_F(KeyOverrideTest, ModifierMasksGoToTheirOwnFields)
{
    // Three masks get three different bits, so swapped fields would show: bit 6 gives 0x40, bit 1
    // gives 0x02, and 0x11 without bit 0 leaves 0x10. With the trigger key that makes four changes
    // and four writes.
    page.negative_mods()->box(6)->click();   // RAlt
    page.suppressed_mods()->box(1)->click(); // LShift
    page.trigger_mods()->box(0)->click();    // LCtrl off
    page.trigger()->on_keycode_changed(QStringLiteral("KC_Z"));

    const sim::SimKeyOverride& stored = fixture.sim().state().dynamic.key_override[0];
    EXPECT_EQ(stored.negative_mod_mask, 0x40);
    EXPECT_EQ(stored.suppressed_mods, 0x02);
    EXPECT_EQ(stored.trigger_mods, 0x10);
    EXPECT_EQ(stored.trigger, number("KC_Z"));
    EXPECT_EQ(dynamic_writes(fixture.sim()).size(), 4u);
}

} // namespace
} // namespace kelo::test
