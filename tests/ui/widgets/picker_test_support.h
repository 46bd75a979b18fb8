#pragma once

#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keycode_registry.h"
#include "sim/sim_dynamic.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"
#include "ui/widgets/keycode_tab.h"
#include "ui/widgets/square_button.h"

#include <QTabWidget>

#include <memory>

namespace kelo::test {

// Every picker test starts from the registry as at program start (no keyboard, generation 5) and the US labels,
// and leaves them so.
class PickerState {
public:
    PickerState() { reset(); }
    ~PickerState() { reset(); }

private:
    static void reset()
    {
        reset_keycode_registry();
        KeycodeDisplay::set_keymap_override({});
    }
};

// The labels in a tab widget's bar, in order.
inline QStringList tab_labels(const QTabWidget& tabs)
{
    QStringList out;
    for (int i = 0; i < tabs.count(); ++i)
        out.append(tabs.tabText(i));
    return out;
}

// The button of an alternative (keycode buttons first, then its picker keyboard) standing for a registry name.
inline SquareButton* button_for(const AlternativeDisplay& display, const QString& qmk_id)
{
    for (SquareButton* button : display.buttons()) {
        if (button->keycode()->qmk_id() == qmk_id)
            return button;
    }
    return nullptr;
}

inline QStringList names_of(const KeycodeList& keycodes)
{
    QStringList out;
    for (const KeycodePtr& kc : keycodes)
        out.append(kc->qmk_id());
    return out;
}

// A simulated keyboard, opened through the real connection, which builds the registry for it; the registry is put in
// force as the window does for the keyboard it shows.
struct OpenedKeyboard {
    explicit OpenedKeyboard(sim::SimOptions options) : link(std::move(options)), keyboard(link.open())
    {
        install_keycode_registry(keyboard->keycodes());
    }
    SimConnection link;
    std::unique_ptr<Keyboard> keyboard;
};

// Options of a two-key keyboard with the given MIDI setting ("" for none) and tap dance entries.
inline sim::SimOptions keyboard_options(const char* midi, int tap_dances, int layers = 4)
{
    auto definition = grid_definition(1, 2, {{0, 0}, {0, 1}});
    if (*midi != '\0')
        definition["kelo"] = {{"midi", midi}};
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.dynamic = sim::dynamic_entries_pattern(tap_dances, 0, 0);
    options.layers = static_cast<uint8_t>(layers);
    return options;
}

} // namespace kelo::test
