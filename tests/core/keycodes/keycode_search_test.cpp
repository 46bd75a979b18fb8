#include "core/keycodes/keycode_search.h"

#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keymaps.h"
#include "registry_fixture.h"

namespace kelo {
namespace {

class KeycodeSearchTest : public test::RegistryTest {
protected:
    void TearDown() override
    {
        KeycodeDisplay::set_keymap_override({});
        RegistryTest::TearDown();
    }

    static QStringList found(const QString& text, KeycodeFilter filter = keycode_filter_any)
    {
        QStringList names;
        for (const KeycodePtr& kc : search_keycodes(text, filter))
            names.append(kc->qmk_id());
        return names;
    }
};

TEST_F(KeycodeSearchTest, TheFirstMatchIsWhatTheUserMeans)
{
    open_keyboard(6, 4);
    struct Case {
        const char* text;
        const char* first;
    };
    for (const Case& c : {
             Case{"a", "KC_A"},           // label and name without "KC_"
             Case{"KC_A", "KC_A"},        // the full name
             Case{"enter", "KC_ENTER"},   // label, ignoring case
             Case{"kc_ent", "KC_ENTER"},  // an alias
             Case{"  Esc ", "KC_ESCAPE"}, // surrounding blanks
             Case{"1", "KC_1"},           // one line of a two-line label, before the keypad's 1
             Case{"mo(2)", "MO(2)"},      // a layer keycode of the open keyboard
             Case{"lsft", "KC_LSHIFT"},   // an alias before the wrapper that starts with it
             Case{"bootloader", "RESET"}, // the description
             Case{"page up", "KC_PGUP"},  // a two-line label read as one line
             Case{"shift", "KC_LSHIFT"},  // not the keys whose broken label has a line "shift"
         }) {
        const QStringList names = found(c.text);
        ASSERT_FALSE(names.isEmpty()) << c.text;
        EXPECT_EQ(names.front(), c.first) << c.text;
    }
}

TEST_F(KeycodeSearchTest, FindsEveryKindOfMatchOnceAndNothingForBlankText)
{
    open_keyboard(6, 4);
    EXPECT_TRUE(found("").isEmpty());
    EXPECT_TRUE(found("   ").isEmpty());
    EXPECT_TRUE(found("no keycode is called this").isEmpty());

    QStringList shift = found("shift");
    EXPECT_TRUE(shift.contains("KC_LSHIFT"));
    EXPECT_TRUE(shift.contains("OSM(MOD_LSFT)")) << "found by its description";
    EXPECT_TRUE(shift.contains("LSFT_T(kc)"));
    EXPECT_EQ(shift.removeDuplicates(), 0);
    // KC_NO and KC_TRNS stand on two pages of the picker but are found once.
    EXPECT_EQ(found("KC_TRNS").count("KC_TRNS"), 1);
}

TEST_F(KeycodeSearchTest, SearchesOnlyWhatTheOpenKeyboardHas)
{
    open_keyboard(6, 2, 3, 2, nullptr, "basic");
    EXPECT_TRUE(found("MO(1)").contains("MO(1)"));
    EXPECT_FALSE(found("MO(2)").contains("MO(2)"));
    EXPECT_EQ(found("TD("), (QStringList{"TD(0)", "TD(1)"})) << "not the 256 hidden names";
    EXPECT_TRUE(found("M2").contains("M2"));
    EXPECT_FALSE(found("M3").contains("M3"));
    EXPECT_TRUE(found("Midi send note C").contains("MI_C"));

    open_keyboard(6, 2);
    EXPECT_TRUE(found("Midi").isEmpty());
    EXPECT_TRUE(found("TD(").isEmpty());
}

TEST_F(KeycodeSearchTest, TheMaskedFilterKeepsOnlyBasicKeycodes)
{
    open_keyboard(5, 4);
    EXPECT_FALSE(found("lsft", keycode_filter_masked).contains("LSFT(kc)"));
    EXPECT_TRUE(found("lsft", keycode_filter_masked).contains("KC_LSHIFT"));
    EXPECT_TRUE(found("MO(", keycode_filter_masked).isEmpty());
    EXPECT_TRUE(found("ACL1", keycode_filter_masked).contains("KC_ACL1"));
    EXPECT_FALSE(found("ACL2", keycode_filter_masked).contains("KC_ACL2")) << "255 is not basic";
    EXPECT_TRUE(found("ACL2", keycode_filter_any).contains("KC_ACL2"));
}

TEST_F(KeycodeSearchTest, FindsTheLabelsOfTheChosenLanguage)
{
    open_keyboard(6, 4);
    KeycodeDisplay::set_keymap_override(keymap_override(*find_keymap("German (QWERTZ)")));
    // The key that types "ß" there.
    EXPECT_EQ(found("ß").value(0), "KC_MINUS");
    // "Z" is both the German label of KC_Y and the name of KC_Z: both are exact.
    const QStringList z = found("z");
    EXPECT_TRUE(z.mid(0, 2).contains("KC_Y"));
    EXPECT_TRUE(z.mid(0, 2).contains("KC_Z"));
}

TEST_F(KeycodeSearchTest, PickerKeycodesFollowThePickerPagesInOrder)
{
    open_keyboard(6, 4, 2, 1, nullptr, "advanced");
    const KeycodeList all = picker_keycodes();
    const KeycodeRegistry& r = keycode_registry();
    EXPECT_EQ(all.front()->qmk_id(), "KC_NO");
    QSet<QString> names;
    for (const KeycodePtr& kc : all)
        names.insert(kc->qmk_id());
    EXPECT_EQ(static_cast<std::size_t>(names.size()), all.size());
    for (const KeycodeList* group : {&r.KEYCODES_BASIC, &r.KEYCODES_LAYERS, &r.KEYCODES_MODIFIERS, &r.KEYCODES_MIDI,
                                     &r.KEYCODES_TAP_DANCE, &r.KEYCODES_USER, &r.KEYCODES_MACRO}) {
        for (const KeycodePtr& kc : *group)
            EXPECT_TRUE(names.contains(kc->qmk_id())) << kc->qmk_id().toStdString();
    }
    EXPECT_FALSE(names.contains("TD(1)"));
}

} // namespace
} // namespace kelo
