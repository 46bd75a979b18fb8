#pragma once

#include "core/keycodes/keycode_registry.h"
#include "core/protocol/base_protocol.h"
#include "core/protocol/protocol_combo.h"
#include "core/protocol/protocol_dynamic.h"
#include "core/protocol/protocol_error.h"
#include "core/protocol/protocol_key_override.h"
#include "core/protocol/protocol_layout_file.h"
#include "core/protocol/protocol_lighting.h"
#include "core/protocol/protocol_macro.h"
#include "core/protocol/protocol_settings.h"
#include "core/protocol/protocol_tap_dance.h"
#include "core/protocol/protocol_unlock.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace kelo {

// Largest compressed definition a keyboard may announce. Real ones are a few
// kilobytes; the bound keeps a broken or hostile size reply from starting a
// fetch of gigabytes.
inline constexpr int64_t DEFINITION_MAX_COMPRESSED_SIZE = 1024 * 1024;

// Largest keymap buffer the 16-bit offsets of the buffer read can address.
inline constexpr int64_t KEYMAP_MAX_BUFFER_SIZE = 0x10000;

// The connection to one opened keyboard: it loads everything the editors
// need in one reload, keeps it as the single copy of the keyboard's state and
// sends every change, keeping the copy equal to the keyboard. Keycodes are
// held as keycode strings and become numbers only on the wire.
//
// The class is composed of feature groups (see base_protocol.h for the
// pattern); this class holds the definition, keymap, encoder and layout
// option operations and runs the reload:
//
//     auto keyboard = std::make_shared<Keyboard>(device_entry.dev());
//     keyboard->reload(std::nullopt);     // or reload(definition) to sideload
//     keyboard->set_key(0, 1, 2, "KC_A"); // sends only when it changes
//
// All operations run on one thread (the GUI thread in the program); transport
// errors and definition errors leave them unchanged, ProtocolError signals an
// unsupported protocol version.
class Keyboard : public ProtocolMacro,
                 public ProtocolDynamic,
                 public ProtocolTapDance,
                 public ProtocolCombo,
                 public ProtocolKeyOverride,
                 public ProtocolLighting,
                 public ProtocolSettings,
                 public ProtocolUnlock,
                 public ProtocolLayoutFile {
public:
    explicit Keyboard(HidHandle* dev, UsbSend usb_send = default_usb_send);
    ~Keyboard() override;

    // Reads everything, in this order: definition and protocol versions,
    // layer count, macro count and size, lighting, QMK settings, dynamic
    // entry counts, then the keycode registry is rebuilt for this keyboard,
    // and only then keymap, encoders, layout options, macros, tap dance,
    // combos and key overrides are read. A definition handed in replaces the
    // one on the keyboard and skips the extension queries.
    void reload(const std::optional<nlohmann::ordered_json>& sideload_json = std::nullopt);

    virtual void reload_via_protocol();
    // Protocol versions, definition and physical layout. Raises ProtocolError
    // for an unsupported version before the definition is stored.
    virtual void reload_layout(const std::optional<nlohmann::ordered_json>& sideload_json);
    virtual void reload_layers();
    // Keymap, encoder assignments and layout options. Encoders are read
    // through the extension, or on stock firmware from VIA 10 on through its
    // encoder commands; any other keyboard keeps an empty encoder map.
    virtual void reload_keymap();

    // Writes one keymap entry, one encoder direction, or the layout options,
    // each only when it differs from the copy. Writing "RESET" into a key or
    // an encoder unlocks the keyboard first. Positions the keymap does not
    // hold raise an error.
    virtual void set_key(int layer, int row, int col, const QString& code);
    virtual void set_encoder(int layer, int index, int direction, const QString& code);
    virtual void set_layout_options(int64_t options);

    // The keyboard id bytes as the keyboard sends them (8 bytes, wire order).
    virtual QByteArray get_uid();
    // The switch matrix state reply; absent for a keyboard whose VIA version
    // was never read. Stock firmware from VIA 12 on is asked row by row from
    // an offset, as often as its matrix needs; the rows are then handed over
    // in the layout of one older reply (rows from byte 2), which may be
    // longer than a report.
    virtual std::optional<QByteArray> matrix_poll();

    // Raises ProtocolError when either protocol version is not supported.
    void check_protocol_version() const;

    // What the keycode registry needs to know about this keyboard.
    KeyboardKeycodeInfo keycode_info() const;

protected:
    // Keymap, encoders and layout options were read.
    void notify_keymap_read();

private:
    QByteArray fetch_definition();
    QByteArray read_keymap_buffer();
    QByteArray matrix_poll_from_offsets();
    static void log_keyboard_specific_menus(const nlohmann::ordered_json& document);

    // Encoder assignments travel through the extension or, on stock
    // firmware, through the VIA encoder commands.
    bool has_encoder_commands() const;
    static uint8_t stock_encoder_direction(int direction);
    // The clockwise and counter-clockwise keycode numbers of one encoder.
    std::pair<uint16_t, uint16_t> read_encoder(int layer, int encoder);
    void write_encoder(int layer, int encoder, int direction, uint16_t keycode);
};

} // namespace kelo
