/*
 * Checks how LayoutEditor turns the keyboard's layout options word into check boxes and lists, and
 * back again. The options are packed with the last label in the lowest bits. Tests build a small
 * definition with with_labels, place the editor in a fixture, and compare the controls, pack and
 * get_choice with the word. Others follow the signals and the key preview, to tell a change by the
 * user from one that came from the keyboard.
 */
#include "ui/editors/layout_options/layout_editor.h"

#include "core/protocol/keyboard.h"
#include "ui/editors/layout_options/layout_choice.h"
#include "ui/support/editor_fixture.h"
#include "ui/widgets/keyboard_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>

namespace {

using kelo::LayoutEditor;
using kelo::test::EditorFixture;

// A keyboard with the given layout option labels (JSON), one plain key, and one key per variant of each option.
kelo::sim::SimOptions with_labels(const char* labels, int variants_of_first, uint32_t word)
{
    // Raw strings leave the \n as JSON escapes. With two variants the keys are "0,0", "0,1" for
    // option 0 variant 0, and "0,2" for option 0 variant 1. The nine columns leave room for eight
    // variants. Options after the first get a control but no keys.
    QByteArray keymap = R"([["0,0")";
    for (int v = 0; v < variants_of_first; ++v)
        keymap += QByteArray(R"(, "0,)") + QByteArray::number(v + 1) + R"(\n\n\n0,)" + QByteArray::number(v) + "\"";
    keymap += "]]";
    kelo::sim::SimOptions options;
    options.definition = QByteArray(R"({"name": "Options", "matrix": {"rows": 1, "cols": 9}, "layouts": {"labels": )") +
                         labels + R"(, "keymap": )" + keymap + "}}";
    options.layout_options = word;
    return options;
}

// For an option given as a plain string. The cast yields null if the control is of another type,
// and at() throws when there is no such option.
QCheckBox* check_box(const LayoutEditor& editor, size_t i)
{
    return qobject_cast<QCheckBox*>(editor.choices().at(i)->control());
}

// For an option given as an array, whose first entry is the title and the rest the variants.
QComboBox* list(const LayoutEditor& editor, size_t i)
{
    return qobject_cast<QComboBox*>(editor.choices().at(i)->control());
}

// Six is binary 110: the list has three variants and takes the low two bits, 10, which is 2; the
// box takes the bit above, which is 1.
TEST(LayoutEditor, WordSixShowsTheThirdVariantAndATickedBox)
{
    EditorFixture fixture(with_labels(R"(["A", ["B", "b0", "b1", "b2"]])", 2, 6));
    auto& editor = fixture.place(new LayoutEditor());
    ASSERT_TRUE(editor.valid());
    ASSERT_EQ(editor.choices().size(), 2u);
    EXPECT_TRUE(check_box(editor, 0)->isChecked());
    EXPECT_EQ(list(editor, 1)->currentIndex(), 2);
    EXPECT_EQ(editor.pack(), 6);
    EXPECT_EQ(editor.get_choice(0), 1);
    EXPECT_EQ(editor.get_choice(1), 2);
}

TEST(LayoutEditor, BitWidthsAndSurplusBits)
{
    struct Case {
        const char* labels;
        int64_t word;
        int64_t packed;
        std::vector<int> choices;
    };
    // In the first case 1100 splits into 1 for "Two" and 100 for "Five", giving choices 1 and 4.
    // In the last, 11110 keeps only its low two bits, 10.
    const Case cases[] = {
        // Two variants take one bit, five take three.
        {R"([["Two", "a", "b"], ["Five", "a", "b", "c", "d", "e"]])", 0b1100, 0b1100, {1, 4}},
        // A single variant still takes one bit.
        {R"([["One", "a"], "Flag"])", 0b11, 0b11, {1, 1}},
        // Bits above the options are ignored and dropped by the next pack.
        {R"(["A", "B"])", 0b11110, 0b10, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels);
        EditorFixture fixture(with_labels(c.labels, 1, 0));
        auto& editor = fixture.place(new LayoutEditor());
        // The keyboard was opened with word 0, so the choices checked below can only come from
        // this call.
        editor.unpack(c.word);
        EXPECT_EQ(editor.pack(), c.packed);
        for (size_t i = 0; i < c.choices.size(); ++i)
            EXPECT_EQ(editor.get_choice(static_cast<int>(i)), c.choices[i]) << "choice " << i;
    }
}

TEST(LayoutEditor, AStoredVariantTheListDoesNotNameIsKeptAndShowsNone)
{
    // 3 in the two bits of a three-variant list.
    EditorFixture fixture(with_labels(R"([["Three", "a", "b", "c"]])", 3, 3));
    auto& editor = fixture.place(new LayoutEditor());
    // Two bits hold 0 to 3 but the list has items 0 to 2, so nothing is selected. The stored 3
    // must survive in pack until the user picks an item.
    EXPECT_EQ(list(editor, 0)->currentIndex(), -1);
    EXPECT_EQ(editor.pack(), 3) << "opening the keyboard must not rewrite its options";
    list(editor, 0)->setCurrentIndex(1);
    EXPECT_EQ(editor.pack(), 1);
}

TEST(LayoutEditor, AHiddenPreviewIsDrawnForTheKeyboardWhenItIsShown)
{
    EditorFixture fixture(with_labels(R"(["Split", ["Bottom", "a", "b"]])", 2, 0));
    // The editor is created before it is placed so that the preview can be hidden before the
    // keyboard is loaded.
    LayoutEditor* editor = new LayoutEditor();
    kelo::KeyboardWidget* preview = editor->keyboard_preview();
    // As in the window, where the Layout tab is not the one shown.
    preview->hide();
    fixture.place(editor);
    EXPECT_TRUE(preview->widgets().empty()) << "nothing is laid out while the preview is hidden";
    preview->show();
    EXPECT_FALSE(preview->widgets().empty());
    bool variant_zero = false;
    for (const kelo::KeyWidget* key : preview->widgets())
        variant_zero = variant_zero || (key->desc().layout_index == 0 && key->desc().layout_option == 0);
    EXPECT_TRUE(variant_zero);
}

TEST(LayoutEditor, UserChangeEmitsChangedOnceAndUpdatesThePreviewLoadingEmitsNothing)
{
    EditorFixture fixture(with_labels(R"(["Split", ["Bottom", "a", "b"]])", 2, 0));
    LayoutEditor* editor = new LayoutEditor();
    // Connected before the editor is placed, so a signal sent during the first load would be
    // counted too.
    QSignalSpy changed(editor, &LayoutEditor::changed);
    fixture.place(editor);
    EXPECT_EQ(changed.count(), 0);
    fixture.reopen();
    EXPECT_EQ(changed.count(), 0);

    // Gives the variant of the first drawn key that belongs to option 0, or -1 when there is none.
    auto shown_variant = [&] {
        for (const kelo::KeyWidget* key : editor->keyboard_preview()->widgets())
            if (key->desc().layout_index == 0)
                return key->desc().layout_option;
        return -1;
    };
    EXPECT_EQ(shown_variant(), 0);
    check_box(*editor, 0)->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shown_variant(), 1);
    // "Bottom" takes the low bit and stays 0; "Split" is the bit above it, hence 10.
    EXPECT_EQ(editor->pack(), 0b10);
}

TEST(LayoutEditor, TheControlsFollowAWordWrittenElsewhereWithoutWritingItBack)
{
    EditorFixture fixture(with_labels(R"(["A", ["B", "b0", "b1", "b2"]])", 2, 0));
    auto& editor = fixture.place(new LayoutEditor());
    QSignalSpy user_changes(&editor, &LayoutEditor::changed);
    QSignalSpy followed(&editor, &LayoutEditor::choices_followed);
    // A layout restore or an undo writes through the keyboard itself.
    fixture.keyboard().set_layout_options(6);
    EXPECT_TRUE(check_box(editor, 0)->isChecked());
    EXPECT_EQ(list(editor, 1)->currentIndex(), 2);
    EXPECT_EQ(followed.count(), 1);
    // Two separate signals let a listener tell the cases apart: choices_followed for a word that
    // came from the keyboard, changed for the user's own edits.
    EXPECT_EQ(user_changes.count(), 0) << "following the keyboard is no change of the user's";
    EXPECT_EQ(fixture.sim().state().layout_options, 6u);

    // A re-read that finds another word shows it too.
    fixture.sim().state().layout_options = 1;
    fixture.keyboard().reload();
    EXPECT_FALSE(check_box(editor, 0)->isChecked());
    // Word 1 is binary 001: the list's two low bits give variant 1 and the box's bit is clear.
    EXPECT_EQ(list(editor, 1)->currentIndex(), 1);
    EXPECT_EQ(user_changes.count(), 0);
}

TEST(LayoutEditor, KeyboardWithoutLabelsIsNotValidAndChoosesVariantZero)
{
    // Keys name layout option 0, but the definition names no options.
    kelo::sim::SimOptions options;
    options.definition =
        R"({"name": "No labels", "matrix": {"rows": 1, "cols": 3}, "layouts": {"keymap": [["0,0", "0,1\n\n\n0,0", "0,2\n\n\n0,1"]]}})";
    EditorFixture fixture(options);
    auto& editor = fixture.place(new LayoutEditor());
    EXPECT_FALSE(editor.valid());
    EXPECT_EQ(editor.pack(), 0);
    EXPECT_EQ(editor.get_choice(0), 0);
    // An index without an option behind it gives 0 rather than failing, so keys that name an
    // unknown option are drawn in variant 0.
    EXPECT_EQ(editor.get_choice(7), 0);
}

} // namespace
