/*
 * Connects an editor tab to the change notifications of the keyboard it shows. rebuild() stores
 * the device and subscribes to its notifier, on_keyboard_changed() turns each reported section
 * into one virtual call, and stop_listening() ends the subscription. An editor holds at most one
 * such connection at a time.
 */
#include "ui/basic_editor.h"

#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/util/error.h"

namespace kelo {

// Disconnects while this class's members still exist; QObject's own destructor would do so only
// after they are gone.
BasicEditor::~BasicEditor()
{
    stop_listening();
}

void BasicEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    // Stored before anything else, because keyboard() below reads device_.
    device_ = std::move(device);
    // An editor whose tab is not shown for this keyboard has nothing to redraw.
    Keyboard* kb = keyboard();
    KeyboardNotifier* notifier = kb && valid() ? &kb->notifier() : nullptr;
    // The same keyboard rebuilt (after a re-read, from inside one of its own
    // notifications) keeps the one connection it has.
    if (notifier && notifier == notifier_ && notifier_connection_)
        return;
    // The old keyboard is dropped even when the new device gives no notifier, so an editor that
    // does not apply hears nothing.
    stop_listening();
    if (!notifier)
        return;
    notifier_ = notifier;
    notifier_connection_ = connect(notifier, &KeyboardNotifier::changed, this,
                                   [this](KeyboardSection section) { on_keyboard_changed(section); });
}

void BasicEditor::stop_listening()
{
    // Disconnecting an empty connection does nothing, so this may run before any rebuild() and
    // more than once. Clearing both members makes the next rebuild() connect afresh.
    disconnect(notifier_connection_);
    notifier_connection_ = {};
    notifier_ = nullptr;
}

void BasicEditor::on_keyboard_changed(KeyboardSection section)
{
    switch (section) {
    case KeyboardSection::Keymap:
        keymap_changed();
        break;
    case KeyboardSection::Encoders:
        encoders_changed();
        break;
    case KeyboardSection::LayoutOptions:
        layout_options_changed();
        break;
    case KeyboardSection::Macros:
        macros_changed();
        break;
    case KeyboardSection::TapDance:
        tap_dance_changed();
        break;
    case KeyboardSection::Combos:
        combos_changed();
        break;
    case KeyboardSection::KeyOverrides:
        key_overrides_changed();
        break;
    case KeyboardSection::Settings:
        settings_changed();
        break;
    case KeyboardSection::Lighting:
        lighting_changed();
        break;
    case KeyboardSection::CustomValues:
        custom_values_changed();
        break;
    case KeyboardSection::Reload:
        keyboard_reloaded();
        break;
    }
}

void BasicEditor::keyboard_reloaded()
{
    keymap_changed();
    encoders_changed();
    layout_options_changed();
    macros_changed();
    tap_dance_changed();
    combos_changed();
    key_overrides_changed();
    settings_changed();
    lighting_changed();
    custom_values_changed();
}

Keyboard* BasicEditor::keyboard() const
{
    // Null without a device, and also whenever the device itself has no keyboard to give.
    return device_ ? device_->keyboard() : nullptr;
}

EditorHost& BasicEditor::host() const
{
    if (!host_)
        throw Error("the editor is not placed in a window");
    return *host_;
}

} // namespace kelo
