#include "core/protocol/dummy_keyboard.h"

#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"

namespace kelo {

namespace {

const QString NO_KEY = QStringLiteral("KC_NO");

} // namespace

QByteArray dummy_usb_send(HidHandle*, const QByteArray&, int)
{
    throw Error("usb_send - should not be called!");
}

DummyKeyboard::DummyKeyboard() : Keyboard(nullptr, dummy_usb_send)
{
}

void DummyKeyboard::reload_via_protocol()
{
}

void DummyKeyboard::reload_layers()
{
    layers = DUMMY_LAYERS;
}

void DummyKeyboard::reload_keymap()
{
    for (int layer = 0; layer < layers; ++layer) {
        for (const auto& [row, col] : rowcol) {
            layout[{layer, row, col}] = NO_KEY;
        }
        for (const int encoder : encoderpos) {
            encoder_layout[{layer, encoder, 0}] = NO_KEY;
            encoder_layout[{layer, encoder, 1}] = NO_KEY;
        }
    }
    if (layout_labels && !layout_labels->empty()) {
        layout_options = 0;
    }
    notify_keymap_read();
}

void DummyKeyboard::set_key(int layer, int row, int col, const QString& code)
{
    QString& held = layout[{layer, row, col}];
    if (held == code)
        return;
    held = code;
    notifier().notify(KeyboardSection::Keymap);
}

void DummyKeyboard::set_encoder(int layer, int index, int direction, const QString& code)
{
    QString& held = encoder_layout[{layer, index, direction}];
    if (held == code)
        return;
    held = code;
    notifier().notify(KeyboardSection::Encoders);
}

void DummyKeyboard::set_layout_options(int64_t options)
{
    if (layout_options != -1 && layout_options != options) {
        layout_options = options;
        notifier().notify(KeyboardSection::LayoutOptions);
    }
}

QByteArray DummyKeyboard::get_uid()
{
    return QByteArray(8, '\0');
}

void DummyKeyboard::reset()
{
}

void DummyKeyboard::reload_macros_early()
{
    macro_count = DUMMY_MACRO_COUNT;
    macro_memory = DUMMY_MACRO_MEMORY;
}

void DummyKeyboard::reload_macros_late()
{
    // One terminating zero per macro: every macro empty.
    macro = QByteArray(macro_count, '\0');
    notifier().notify(KeyboardSection::Macros);
}

void DummyKeyboard::set_macro(const QByteArray& data)
{
    check_macro_size(data);
    macro = data;
    notifier().notify(KeyboardSection::Macros);
}

int DummyKeyboard::get_unlock_status(int)
{
    return 1;
}

int DummyKeyboard::get_unlock_in_progress()
{
    return 0;
}

std::vector<std::pair<int, int>> DummyKeyboard::get_unlock_keys()
{
    return {};
}

void DummyKeyboard::unlock_start()
{
}

QByteArray DummyKeyboard::unlock_poll()
{
    return {};
}

void DummyKeyboard::lock()
{
}

int DummyKeyboard::qmk_settings_set(int qsid, int64_t value)
{
    // The same refusals as on a keyboard, so that a layout file behaves alike.
    QmkSettingsDefinition::current()->qsid_serialize(qsid, value);
    settings[qsid] = value;
    notifier().notify(KeyboardSection::Settings);
    return 0;
}

void DummyKeyboard::qmk_settings_reset()
{
}

} // namespace kelo
