/*
 * Drives the tap dance editor against a simulated keyboard and checks both what its pages show and
 * what reaches the device. The tests edit through the page widgets, then compare the tab titles,
 * the save button, the simulator's stored entries and the dynamic-entry writes in its request log.
 * Two ways of editing are told apart: a changed tapping term stays pending until a save, while a
 * changed key is written at once.
 */
#include "ui/editors/tap_dance/tap_dance.h"

#include "entry_editor_support.h"

#include "core/protocol/keyboard.h"
#include "ui/widgets/single_key_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kelo::test {
namespace {

// Three tap dances: entry i taps KC_A + i, holds KC_1 + i, tapping term 200.
class TapDanceTest : public testing::Test {
protected:
    explicit TapDanceTest(sim::SimOptions options = dynamic_keyboard(3, 0, 0))
        : fixture(std::move(options)), editor(fixture.place(new TapDance()))
    {
        // The tests count requests exactly, so whatever the set-up sent must not be in the log
        // when a test body starts.
        fixture.sim().clear_request_log();
    }

    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < editor.tabs()->count(); ++i)
            out << editor.tabs()->tabText(i);
        return out;
    }

    EditorFixture fixture;
    // Must stay below fixture: members are initialised in declaration order, and this reference is
    // bound by a call on fixture.
    TapDance& editor;
};

TEST_F(TapDanceTest, EachPageShowsItsEntryAndTheKeycodeThatCallsIt)
{
    EXPECT_EQ(titles(), (QStringList{"0", "1", "2"}));
    TapDanceEntryUI& page = *editor.entry_page(2);
    EXPECT_EQ(page.key(0)->keycode(), QStringLiteral("KC_C"));
    EXPECT_EQ(page.key(1)->keycode(), QStringLiteral("KC_3"));
    EXPECT_EQ(page.key(2)->keycode(), QStringLiteral("KC_NO"));
    EXPECT_EQ(page.key(3)->keycode(), QStringLiteral("KC_NO"));
    EXPECT_EQ(page.tapping_term()->value(), 200);
    EXPECT_EQ(page.tapping_term()->minimum(), 0);
    EXPECT_EQ(page.tapping_term()->maximum(), 10000);
    QStringList hints;
    for (const QLabel* label : page.findChildren<QLabel*>())
        hints << label->text();
    EXPECT_TRUE(hints.contains(QStringLiteral("Use <code>TD(2)</code> to set up this action in the keymap.")));
    EXPECT_FALSE(editor.btn_save()->isEnabled());
}

TEST_F(TapDanceTest, ATappingTermWaitsForSaveAndMarksItsPage)
{
    editor.entry_page(1)->tapping_term()->setValue(300);

    EXPECT_EQ(titles(), (QStringList{"0", "1*", "2"}));
    EXPECT_TRUE(editor.btn_save()->isEnabled());
    EXPECT_TRUE(dynamic_writes(fixture.sim()).empty());
    EXPECT_EQ(fixture.sim().state().dynamic.tap_dance[1].tapping_term, 200);

    editor.btn_save()->click();

    const auto writes = dynamic_writes(fixture.sim());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, 1);
    // The term sits at offset 8, low byte first: 300 is 0x012c and is stored as 2c 01. mid(8)
    // takes the rest of the record, so this also checks that nothing follows the term.
    EXPECT_EQ(writes[0].record.mid(8), QByteArray::fromHex("2c01"));
    EXPECT_EQ(fixture.sim().state().dynamic.tap_dance[1].tapping_term, 300);
    EXPECT_EQ(titles(), (QStringList{"0", "1", "2"}));
    EXPECT_FALSE(editor.btn_save()->isEnabled());
}

TEST_F(TapDanceTest, AKeyChangeWritesAtOnceAndTakesPendingTermsAlong)
{
    editor.entry_page(0)->tapping_term()->setValue(250);
    editor.entry_page(2)->key(3)->on_keycode_changed(QStringLiteral("KC_Q"));

    const auto writes = dynamic_writes(fixture.sim());
    // One key edit gives two writes in index order: entry 0 for its pending term of 250, then
    // entry 2 for its new key.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].index, 0);
    EXPECT_EQ(u16_at(writes[0].record, 8), 250);
    EXPECT_EQ(writes[1].index, 2);
    // Keys are 16-bit values in page order, so key(3) starts at byte 3 * 2 = 6, right before the
    // term at byte 8.
    EXPECT_EQ(u16_at(writes[1].record, 6), number("KC_Q"));
    EXPECT_EQ(fixture.sim().state().dynamic.tap_dance[2].on_tap_hold, number("KC_Q"));
    EXPECT_EQ(titles(), (QStringList{"0", "1", "2"}));
    EXPECT_FALSE(editor.btn_save()->isEnabled());
}

TEST_F(TapDanceTest, RevertDropsUnsavedTermsAndReadsTheCountsAgain)
{
    editor.entry_page(1)->tapping_term()->setValue(300);
    editor.btn_revert()->click();

    EXPECT_EQ(editor.entry_page(1)->tapping_term()->value(), 200);
    EXPECT_EQ(titles(), (QStringList{"0", "1", "2"}));
    EXPECT_FALSE(editor.btn_save()->isEnabled());
    EXPECT_TRUE(dynamic_writes(fixture.sim()).empty());
    const auto log = fixture.sim().request_log();
    // A single request means that the value 200 comes back without the entries being fetched
    // again.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].report.mid(1, 3), QByteArray::fromHex("fe0d00")) << "the number of entries";
}

TEST_F(TapDanceTest, AFailedSaveKeepsTheMarkOfEveryPageItDidNotWrite)
{
    editor.entry_page(1)->tapping_term()->setValue(300);
    editor.entry_page(2)->tapping_term()->setValue(400);
    // With no answers the write of entry 1 fails. Two pages are pending, yet one error is
    // expected, not one for each page.
    fixture.sim().faults().never_answer = true;
    editor.btn_save()->click();
    fixture.sim().faults().never_answer = false;

    ASSERT_EQ(fixture.host.errors.size(), 1u);
    // The failed page shows the keyboard's term again; the next one still waits with its own.
    EXPECT_EQ(editor.entry_page(1)->tapping_term()->value(), 200);
    EXPECT_EQ(editor.entry_page(2)->tapping_term()->value(), 400);
    EXPECT_EQ(titles(), (QStringList{"0", "1", "2*"}));
    EXPECT_TRUE(editor.btn_save()->isEnabled());
    // The program's own copy of the entries must not keep the 300 or 400 that never reached the
    // keyboard.
    EXPECT_EQ(fixture.keyboard().tap_dance_get(1).tapping_term, 200);
    EXPECT_EQ(fixture.keyboard().tap_dance_get(2).tapping_term, 200);
}

// A keyboard whose entry 0 has a tapping term longer than the box offers.
class LongTappingTermTest : public TapDanceTest {
protected:
    // Static because it is called to build the base class's argument, before this object's own
    // part exists.
    static sim::SimOptions options()
    {
        sim::SimOptions options = dynamic_keyboard(1, 0, 0);
        options.dynamic.tap_dance[0].tapping_term = 20000;
        return options;
    }
    LongTappingTermTest() : TapDanceTest(options()) {}
};

TEST_F(LongTappingTermTest, IsShownAsItIsAndNotCutByTheNextWrite)
{
    // The box normally ends at 10000, so it has to make room for a larger value that comes from
    // the keyboard.
    EXPECT_EQ(editor.entry_page(0)->tapping_term()->value(), 20000);
    EXPECT_EQ(titles(), (QStringList{"0"}));
    editor.entry_page(0)->key(0)->on_keycode_changed(QStringLiteral("KC_Z"));
    const auto writes = dynamic_writes(fixture.sim());
    ASSERT_EQ(writes.size(), 1u);
    // A key change sends the whole record, term included. A box that clamped to 10000 would
    // shorten the stored term here although the user never touched it.
    EXPECT_EQ(u16_at(writes[0].record, 8), 20000);
}

} // namespace
} // namespace kelo::test
