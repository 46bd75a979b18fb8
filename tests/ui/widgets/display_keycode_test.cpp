/*
 * Checks how a keycode becomes text and colour on a drawn key, and how a change of keyboard
 * language reaches views that are already showing keys. apply_keyboard_language sets the language
 * for the whole process, and display_keycode then fills in one KeyWidget from it. Labels that the
 * language replaces are drawn in the palette's link colour. Views hear of a change only while a
 * KeymapOverrideRegistration for them is alive.
 */
#include "ui/widgets/display_keycode.h"

#include "core/keycodes/keycode_registry.h"
#include "core/keycodes/keymaps.h"
#include "ui/widgets/drawn_key.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

namespace {

using kelo::KeycodeDisplay;
using kelo::KeyWidget;

// Turns a name into the index that apply_keyboard_language takes. An unknown name fails the test
// but still returns 0, because a fatal assertion cannot be used in a function that returns a
// value.
int language(const char* name)
{
    for (size_t i = 0; i < kelo::KEYMAPS.size(); ++i)
        if (kelo::KEYMAPS[i].name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no language " << name;
    return 0;
}

// The keyboard language is process-wide: every test starts and ends with the US labels and no views.
class DisplayKeycodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        kelo::reset_keycode_registry();
        kelo::apply_keyboard_language(0);
    }
    void TearDown() override { kelo::apply_keyboard_language(0); }

    KeyWidget key{kelo::Key{}};
    const QColor link = QApplication::palette().color(QPalette::Link);
};

TEST_F(DisplayKeycodeTest, UsLabelsAreTheRegistrysWithoutColour)
{
    kelo::display_keycode(key, QStringLiteral("KC_A"));
    EXPECT_EQ(key.text(), QStringLiteral("A"));
    EXPECT_FALSE(key.masked());
    // An empty optional means that no colour was set, which differs from a colour that happens to
    // equal the default.
    EXPECT_FALSE(key.color());
    EXPECT_FALSE(key.mask_color());
    EXPECT_TRUE(key.tooltip().startsWith(QStringLiteral("KC_A")));
}

TEST_F(DisplayKeycodeTest, MaskedKeycodeShowsFirstLineAboveItsInnerLabel)
{
    kelo::display_keycode(key, QStringLiteral("LSFT(KC_Z)"));
    EXPECT_TRUE(key.masked());
    EXPECT_EQ(key.text(), QStringLiteral("LSft"));
    EXPECT_EQ(key.mask_text(), QStringLiteral("Z"));
}

TEST_F(DisplayKeycodeTest, LanguageLabelsAndLinkColour)
{
    struct Case {
        const char* language;
        const char* code;
        const char* text;
        // For a key without an inner part this repeats the main text.
        const char* mask_text;
        bool text_coloured;
        bool mask_coloured;
    };
    const Case cases[] = {
        {"Colemak", "KC_E", "F", "F", true, false},
        {"German (QWERTZ)", "KC_Y", "Z", "Z", true, false},
        // Only the inner label changes colour when only the inner keycode is relabelled.
        {"German (QWERTZ)", "LSFT(KC_Z)", "LSft", "Y", false, true},
        {"Danish (QWERTY)", "KC_RALT", "AltGr", "AltGr", true, false},
        {"Danish (QWERTY)", "RALT_T(KC_A)", "AltGr_T", "A", true, false},
        {"German (QWERTZ)", "KC_F1", "F1", "F1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.code);
        kelo::apply_keyboard_language(language(c.language));
        // The same widget serves all cases, so each call must also clear what the last one left:
        // KC_F1 has to remove the link colour set for the Danish keys.
        kelo::display_keycode(key, QString::fromLatin1(c.code));
        EXPECT_EQ(key.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(key.mask_text(), QString::fromUtf8(c.mask_text));
        EXPECT_EQ(key.color(), c.text_coloured ? std::optional<QColor>(link) : std::nullopt);
        EXPECT_EQ(key.mask_color(), c.mask_coloured ? std::optional<QColor>(link) : std::nullopt);
    }
}

// A view that shows one key; it relabels itself whenever the language changes, as long as it is registered.
class OneKeyView : public kelo::KeymapOverrideClient {
public:
    void on_keymap_override() override
    {
        ++relabels;
        kelo::display_keycode(key, QStringLiteral("KC_E"));
    }
    KeyWidget key{kelo::Key{}};
    int relabels = 0;
};

TEST_F(DisplayKeycodeTest, RegisteredViewsRelabelAtOnceAndUnregisterWhenGone)
{
    // Declared outside the block so that it outlives the registration, which is given its address.
    OneKeyView view;
    {
        kelo::KeymapOverrideRegistration registration(&view);
        EXPECT_EQ(view.relabels, 1) << "labels itself when it registers";
        EXPECT_EQ(view.key.text(), QStringLiteral("E"));
        kelo::apply_keyboard_language(language("Colemak"));
        EXPECT_EQ(view.key.text(), QStringLiteral("F"));
        kelo::apply_keyboard_language(0);
        EXPECT_EQ(view.key.text(), QStringLiteral("E"));
        // One relabel on registering, one for Colemak and one for the return to US.
        EXPECT_EQ(view.relabels, 3);
    }
    EXPECT_FALSE(KeycodeDisplay::clients().contains(&view));
    kelo::apply_keyboard_language(language("Colemak"));
    // The count stays at three because the registration ended with the block above.
    EXPECT_EQ(view.relabels, 3);
}

} // namespace
