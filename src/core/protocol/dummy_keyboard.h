#pragma once

#include "core/protocol/keyboard.h"

namespace kelo {

// The dummy's fixed answers where a keyboard would be asked.
inline constexpr int DUMMY_LAYERS = 4;
inline constexpr int DUMMY_MACRO_COUNT = 16;
inline constexpr int DUMMY_MACRO_MEMORY = 900;

// The send function of the offline keyboard: every call raises
// "usb_send - should not be called!", so an exchange that was not replaced
// fails loudly.
QByteArray dummy_usb_send(HidHandle* dev, const QByteArray& request, int retries);

// A keyboard without hardware, built from a definition document: every
// operation that would talk to a device is replaced by fixed values or by a
// change of the in-memory copy, so that the editors run unchanged. Open it
// with reload(document); the protocol versions and the keyboard id stay -1,
// so it has no dynamic tables (their counts stay 0).
//
// A feature group whose operations send something adds its replacements
// here (overriding the group's virtual operations).
class DummyKeyboard : public Keyboard {
public:
    DummyKeyboard();

    void reload_via_protocol() override;
    void reload_layers() override;
    void reload_keymap() override;
    void set_key(int layer, int row, int col, const QString& code) override;
    void set_encoder(int layer, int index, int direction, const QString& code) override;
    void set_layout_options(int64_t options) override;
    QByteArray get_uid() override;
    // There is no bootloader to jump to: nothing happens.
    void reset() override;

    void reload_macros_early() override;
    void reload_macros_late() override;
    // Keeps the image in memory; the same size error as a keyboard.
    void set_macro(const QByteArray& data) override;

    int get_unlock_status(int retries = PROTOCOL_RETRIES) override;
    int get_unlock_in_progress() override;
    std::vector<std::pair<int, int>> get_unlock_keys() override;
    void unlock_start() override;
    QByteArray unlock_poll() override;
    void lock() override;

    // Lighting (dummy_keyboard_lighting.cpp): the flags from the definition,
    // a fixed starting state, and changes kept in memory.
    void reload_persistent_rgb() override;
    void reload_rgb() override;

    // QMK settings live in memory only: a write checks and stores the value,
    // a reset changes nothing.
    int qmk_settings_set(int qsid, int64_t value) override;
    void qmk_settings_reset() override;

protected:
    void send_lighting_change(const QByteArray& request, int retries) override;

private:
    void fill_lighting();

    // Whether reload_rgb has put the fixed lighting state in place since the
    // last reload_persistent_rgb.
    bool lighting_filled_ = false;
};

} // namespace kelo
