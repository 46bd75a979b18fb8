/*
 * Checks what is particular to the combo tab. A page has five key selectors, and editing one of
 * them sends the entry's complete record with the other four fields unchanged. The reset keycode
 * is accepted among the inputs without the unlock procedure.
 */
#include "ui/editors/combos/combos.h"

#include "entry_editor_support.h"

#include "ui/widgets/single_key_widget.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace kelo::test {
namespace {

// Combo i joins KC_A + i and KC_B + i into KC_ESCAPE.
TEST(CombosTest, APageShowsItsComboAndAnInputChangeSendsTheWholeRecord)
{
    EditorFixture fixture(dynamic_keyboard(0, 3, 0));
    Combos& editor = fixture.place(new Combos());
    ComboEntryUI& page = *editor.entry_page(2);
    QStringList shown;
    // Fields 0 to 3 are the inputs and 4 is the output. For combo 2 the pattern gives KC_A + 2 =
    // KC_C and KC_B + 2 = KC_D.
    for (int field = 0; field < 5; ++field)
        shown << page.key(field)->keycode();
    EXPECT_EQ(shown, (QStringList{"KC_C", "KC_D", "KC_NO", "KC_NO", "KC_ESCAPE"}));
    QStringList labels;
    for (const QLabel* label : page.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Key 1", "Key 2", "Key 3", "Key 4", "Output key"}));
    fixture.sim().clear_request_log();

    page.key(2)->on_keycode_changed(QStringLiteral("KC_Q"));

    const auto writes = dynamic_writes(fixture.sim());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, 2);
    const int expected[] = {number("KC_C"), number("KC_D"), number("KC_Q"), 0, number("KC_ESCAPE")};
    // Each field takes two bytes, so the output, field 4, is at offset 8 of the 10-byte record.
    for (int field = 0; field < 5; ++field)
        EXPECT_EQ(u16_at(writes[0].record, 2 * field), expected[field]) << field;
}

TEST(CombosTest, AResetAmongTheInputsNeedsNoUnlock)
{
    EditorFixture fixture(dynamic_keyboard(0, 1, 0));
    Combos& editor = fixture.place(new Combos());
    // Installed only to be counted: a request to unlock would show up in its runs.
    auto form = std::make_shared<HoldKeysForm>(fixture.sim(), [] {});
    ScopedUnlockForm installed(form);

    editor.entry_page(0)->key(0)->on_keycode_changed(QStringLiteral("RESET"));

    EXPECT_EQ(form->runs, 0);
    EXPECT_FALSE(fixture.sim().state().unlocked);
    EXPECT_EQ(fixture.sim().state().dynamic.combo[0].keys[0], fixture.sim().state().reset_keycode());
}

} // namespace
} // namespace kelo::test
