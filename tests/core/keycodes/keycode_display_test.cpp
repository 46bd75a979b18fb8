#include "core/keycodes/keycode_display.h"

#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelo {
namespace {

KeymapOverride table_of(const char* name)
{
    const KeymapDef* keymap = find_keymap(QString::fromUtf8(name));
    EXPECT_NE(keymap, nullptr) << name;
    return keymap ? keymap_override(*keymap) : KeymapOverride{};
}

// A view showing one keycode; it records the label it drew each time it was told to relabel.
class LabelView : public KeymapOverrideClient {
public:
    explicit LabelView(QString code) : code_(std::move(code)) {}
    void on_keymap_override() override
    {
        shown.append(KeycodeDisplay::get_label(code_));
        if (on_relabel)
            on_relabel();
    }
    QStringList shown;
    std::function<void()> on_relabel;

private:
    QString code_;
};

// The display is process-wide: every test starts and ends with the US labels and no views.
class KeycodeDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_keycode_registry();
        KeycodeDisplay::set_keymap_override({});
    }
    void TearDown() override
    {
        for (KeymapOverrideClient* client : KeycodeDisplay::clients())
            KeycodeDisplay::unregister_keymap_override(client);
        KeycodeDisplay::set_keymap_override({});
    }
};

TEST_F(KeycodeDisplayTest, EveryTableNamesOnlyRegistryKeycodes)
{
    EXPECT_NO_THROW(KeycodeDisplay::check_keymaps_against_registry());
}

// A row that repeated the registry's label would paint an unchanged key as relabelled.
TEST_F(KeycodeDisplayTest, EveryRowChangesTheRegistryLabel)
{
    for (const KeymapDef& keymap : KEYMAPS) {
        for (const KeymapRow& row : keymap.rows) {
            const QString qmk_id = QString::fromUtf8(row.qmk_id.data(), static_cast<int>(row.qmk_id.size()));
            const KeycodePtr entry = Keycode::find_by_qmk_id(qmk_id);
            ASSERT_NE(entry, nullptr) << qmk_id.toStdString();
            EXPECT_NE(entry->label(), QString::fromUtf8(row.label.data(), static_cast<int>(row.label.size())))
                << std::string(keymap.name) << " " << qmk_id.toStdString();
        }
    }
}

TEST_F(KeycodeDisplayTest, UsLayoutShowsRegistryLabelsAndOverridesNothing)
{
    for (const QString code : {"KC_E", "KC_2", "KC_RALT", "LSFT(KC_Z)", "RALT_T(KC_A)", "MO(1)", "0x7e05", "KC_AT"}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(KeycodeDisplay::get_label(code), Keycode::label(code));
        EXPECT_FALSE(KeycodeDisplay::code_is_overriden(code));
    }
}

struct LabelCase {
    const char* keymap;
    const char* code;
    const char* label;
    bool overridden;
};

TEST_F(KeycodeDisplayTest, LabelsUnderALanguageFollowTheOuterKeycode)
{
    const LabelCase cases[] = {
        {"German (QWERTZ)", "KC_Y", "Z", true},
        {"German (QWERTZ)", "KC_MINUS", "?\nß", true},
        {"German (QWERTZ)", "KC_A", "A", false},
        // The outer keycode decides: a modifier around an overridden key keeps the modifier's own label.
        {"German (QWERTZ)", "LSFT(KC_Z)", "LSft\n(kc)", false},
        {"Danish (QWERTY)", "KC_RALT", "AltGr", true},
        {"Danish (QWERTY)", "RALT(KC_A)", "AltGr\n(kc)", true},
        {"Danish (QWERTY)", "RALT_T(KC_A)", "AltGr_T\n(kc)", true},
        {"Danish (QWERTY)", "KC_AT", "\"", true},
        // Numbers without a name have no outer keycode: their text is their label.
        {"Danish (QWERTY)", "0x7e05", "0x7e05", false},
        {"Russian (ЙЦУКЕН)", "KC_Q", "Й", true},
        {"Colemak", "KC_E", "F", true},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.keymap) + " " + c.code);
        KeycodeDisplay::set_keymap_override(table_of(c.keymap));
        EXPECT_EQ(KeycodeDisplay::get_label(c.code).toStdString(), c.label);
        EXPECT_EQ(KeycodeDisplay::code_is_overriden(c.code), c.overridden);
    }
}

TEST_F(KeycodeDisplayTest, SwitchingLanguageRelabelsEveryRegisteredViewInOrder)
{
    QStringList order;
    LabelView first("KC_E");
    LabelView second("KC_E");
    first.on_relabel = [&] { order.append("first"); };
    second.on_relabel = [&] { order.append("second"); };

    KeycodeDisplay::notify_keymap_override(&first);
    KeycodeDisplay::notify_keymap_override(&second);
    EXPECT_EQ(first.shown, QStringList{"E"}); // registering labels the view once at once

    KeycodeDisplay::set_keymap_override(table_of("Colemak"));
    KeycodeDisplay::set_keymap_override(table_of("QWERTY"));
    EXPECT_EQ(first.shown, (QStringList{"E", "F", "E"}));
    EXPECT_EQ(second.shown, (QStringList{"E", "F", "E"}));
    EXPECT_EQ(order, (QStringList{"first", "second", "first", "second", "first", "second"}));
}

TEST_F(KeycodeDisplayTest, UnregisteredViewsAreNotCalledAgain)
{
    LabelView stays("KC_Y");
    LabelView leaves("KC_Y");
    KeycodeDisplay::notify_keymap_override(&stays);
    KeycodeDisplay::notify_keymap_override(&leaves);
    KeycodeDisplay::unregister_keymap_override(&leaves);

    KeycodeDisplay::set_keymap_override(table_of("German (QWERTZ)"));
    EXPECT_EQ(stays.shown, (QStringList{"Y", "Z"}));
    EXPECT_EQ(leaves.shown, QStringList{"Y"});
    EXPECT_EQ(KeycodeDisplay::clients(), QList<KeymapOverrideClient*>{&stays});
}

// A view that closes another while relabelling (a dialog taking its key widget down) must not get the closed one
// called: it may already be destroyed.
TEST_F(KeycodeDisplayTest, ViewUnregisteredDuringRelabelIsSkipped)
{
    LabelView closer("KC_E");
    auto closed = std::make_unique<LabelView>("KC_E");
    KeycodeDisplay::notify_keymap_override(&closer);
    KeycodeDisplay::notify_keymap_override(closed.get());
    closer.on_relabel = [&] {
        KeycodeDisplay::unregister_keymap_override(closed.get());
        closed.reset();
    };

    KeycodeDisplay::set_keymap_override(table_of("Colemak"));
    EXPECT_EQ(closed, nullptr);
    EXPECT_EQ(closer.shown, (QStringList{"E", "F"}));
    EXPECT_EQ(KeycodeDisplay::clients(), QList<KeymapOverrideClient*>{&closer});
}

} // namespace
} // namespace kelo
