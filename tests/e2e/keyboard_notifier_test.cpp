/*
 * Checks which KeyboardSection values a keyboard's notifier emits for writes, reloads and layout
 * restores. A test attaches a Recorder once the keyboard is loaded, acts on the keyboard and
 * compares the exact list from take(), so a missing signal fails as well as an extra one. The rule
 * under test is that a successful change names its section once, while a write that fails or has
 * nothing to send names none. Larger operations are condensed: a full reload gives one signal, and
 * a restore gives one for each section it changed.
 */
#include "core/protocol/keyboard_notifier.h"

#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace kelo {
namespace {

using test::SimConnection;
using Json = nlohmann::ordered_json;
using Sections = std::vector<KeyboardSection>;

// Every section the notifier emits, in order.
class Recorder {
public:
    // The lambda captures this, so a Recorder must not be copied or moved while it is connected.
    explicit Recorder(KeyboardNotifier& notifier)
    {
        connection_ = QObject::connect(&notifier, &KeyboardNotifier::changed,
                                       [this](KeyboardSection section) { seen.push_back(section); });
    }
    // The keyboard outlives its Recorder in these tests. Without the disconnect, a later signal
    // would write into a destroyed object.
    ~Recorder() { QObject::disconnect(connection_); }

    // Hands over the list and leaves an empty one behind, so each call covers only the signals
    // since the previous one.
    Sections take() { return std::exchange(seen, {}); }

    Sections seen;

private:
    QMetaObject::Connection connection_;
};

// A keyboard with something in every section: two keys, one encoder, layout
// options, rgblight, macros, every dynamic table and the default QMK
// settings.
sim::SimOptions full_keyboard()
{
    Json definition = test::grid_definition(1, 2, {{0, 0}, {0, 1}}, true, 1);
    definition["lighting"] = "qmk_rgblight";
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    // The cases below write tap dance 1 and key override 1, so at least two of each must exist.
    options.dynamic = sim::dynamic_entries_pattern(2, 2, 2);
    // No unlock form is installed in these tests, so set_macro() needs a keyboard that starts
    // unlocked.
    options.unlocked = true;
    return options;
}

struct WriteCase {
    const char* name;
    // Runs twice when the repeat is checked, so it has to write the same values on each call.
    std::function<void(Keyboard&)> write;
    KeyboardSection section;
    // Writing the same again sends nothing, so nothing may fire.
    bool repeat_is_silent;
};

TEST(KeyboardNotifier, EachWriteNamesItsSectionOnceAndAWriteThatSendsNothingNamesNone)
{
    // Values written by the repeatable cases must differ from what full_keyboard() loads;
    // otherwise the first write would already send nothing and its section would be missing.
    const WriteCase cases[] = {
        {"set_key", [](Keyboard& k) { k.set_key(0, 0, 1, QStringLiteral("KC_Z")); }, KeyboardSection::Keymap, true},
        {"set_encoder", [](Keyboard& k) { k.set_encoder(1, 0, 1, QStringLiteral("KC_VOLU")); },
         KeyboardSection::Encoders, true},
        {"set_layout_options", [](Keyboard& k) { k.set_layout_options(5); }, KeyboardSection::LayoutOptions, true},
        {"set_macro", [](Keyboard& k) { k.set_macro(QByteArray("ab") + QByteArray(15, '\0')); },
         KeyboardSection::Macros, false},
        {"tap_dance_set",
         [](Keyboard& k) {
             // Starts from the current entry and alters one field, so that field is the only
             // difference from what the keyboard holds.
             TapDanceEntry entry = k.tap_dance_get(1);
             entry.tapping_term = 321;
             k.tap_dance_set(1, entry);
         },
         KeyboardSection::TapDance, true},
        {"combo_set",
         [](Keyboard& k) {
             ComboEntry entry = k.combo_get(0);
             entry.output = QStringLiteral("KC_TAB");
             k.combo_set(0, entry);
         },
         KeyboardSection::Combos, true},
        {"key_override_set",
         [](Keyboard& k) {
             KeyOverrideEntry entry = k.key_override_get(1);
             entry.layers = 3;
             k.key_override_set(1, entry);
         },
         KeyboardSection::KeyOverrides, true},
        {"qmk_settings_set", [](Keyboard& k) { k.qmk_settings_set(k.qmk_settings().settings().begin()->first, 1); },
         KeyboardSection::Settings, false},
        {"set_qmk_rgblight_color", [](Keyboard& k) { k.set_qmk_rgblight_color(10, 20, 30); }, KeyboardSection::Lighting,
         false},
    };
    for (const WriteCase& c : cases) {
        // A new connection for each case keeps one write from affecting the next.
        SimConnection link(full_keyboard());
        auto keyboard = link.open();
        Recorder recorder(keyboard->notifier());

        c.write(*keyboard);
        EXPECT_EQ(recorder.take(), Sections{c.section}) << c.name;

        // False only means that the repeat is left unchecked, not that it has to fire again.
        if (c.repeat_is_silent) {
            // The log still holds the requests from opening and the first write, so the sizes
            // before and after the repeat are compared.
            const size_t requests = link.sim->request_log().size();
            c.write(*keyboard);
            EXPECT_EQ(link.sim->request_log().size(), requests) << c.name;
            EXPECT_EQ(recorder.take(), Sections{}) << c.name;
        }
    }
}

TEST(KeyboardNotifier, AFailedWriteNamesNothing)
{
    test::SimConnection link(full_keyboard());
    auto keyboard = link.open();
    Recorder recorder(keyboard->notifier());
    // Unplugging after open() lets the load succeed, so the write is the call that fails.
    link.backend->unplug(link.sim->options().path);

    EXPECT_THROW(keyboard->set_key(0, 0, 1, QStringLiteral("KC_Z")), Error);
    EXPECT_EQ(recorder.take(), Sections{});
}

TEST(KeyboardNotifier, AReloadIsOneNotification)
{
    test::SimConnection link(full_keyboard());
    auto keyboard = link.open();
    Recorder recorder(keyboard->notifier());

    keyboard->reload();
    // The single signal stands for every section, so a listener interested in one section has to
    // react to Reload too.
    EXPECT_EQ(recorder.take(), Sections{KeyboardSection::Reload});

    // The editors' own re-reads name their section.
    keyboard->reload_macros();
    keyboard->reload_settings();
    keyboard->reload_rgb();
    EXPECT_EQ(recorder.take(),
              (Sections{KeyboardSection::Macros, KeyboardSection::Settings, KeyboardSection::Lighting}));
}

TEST(KeyboardNotifier, ALayoutRestoreNamesWhatItChangedOnceItIsOver)
{
    test::SimConnection link(full_keyboard());
    auto keyboard = link.open();
    Json file = Json::parse(save_layout(*keyboard).toStdString());
    file.erase("settings"); // settings are sent whether or not they changed
    file.erase("macro");
    Recorder recorder(keyboard->notifier());

    // An unchanged file sends nothing and names nothing.
    restore_layout(*keyboard, QByteArray::fromStdString(file.dump()));
    EXPECT_EQ(recorder.take(), Sections{});

    // The indexes are layer, row and column, the same order as in the layout() lookup at the end.
    file["layout"][1][0][0] = "KC_Q";
    file["layout"][2][0][1] = "KC_W";
    file["tap_dance"][0][4] = 150;
    restore_layout(*keyboard, QByteArray::fromStdString(file.dump()));

    // Three edits give two signals: the key changes on layers 1 and 2 are merged into one Keymap.
    EXPECT_EQ(recorder.take(), (Sections{KeyboardSection::Keymap, KeyboardSection::TapDance}));
    EXPECT_EQ(keyboard->layout().at({1, 0, 0}), QStringLiteral("KC_Q"));
}

TEST(KeyboardNotifier, TheOfflineKeyboardNotifiesToo)
{
    DummyKeyboard keyboard;
    // Loads the definition before the Recorder is attached, so signals from loading are not
    // counted.
    keyboard.reload(test::grid_definition(1, 2, {{0, 0}, {0, 1}}));
    Recorder recorder(keyboard.notifier());

    keyboard.set_key(0, 0, 0, QStringLiteral("KC_A"));
    // The key already has this value, so the list below holds Keymap once and not twice.
    keyboard.set_key(0, 0, 0, QStringLiteral("KC_A"));
    keyboard.set_macro(QByteArray("x") + QByteArray(16, '\0'));

    EXPECT_EQ(recorder.take(), (Sections{KeyboardSection::Keymap, KeyboardSection::Macros}));
}

} // namespace
} // namespace kelo
