#pragma once

#include "core/definition/definition_entries.h"
#include "core/definition/key.h"
#include "core/keycodes/keycode_registry.h"
#include "core/protocol/keyboard_link.h"
#include "core/protocol/protocol_custom_menus.h"
#include "core/protocol/protocol_dynamic.h"
#include "core/protocol/protocol_error.h"
#include "core/protocol/protocol_layout_file.h"
#include "core/protocol/protocol_lighting.h"
#include "core/protocol/protocol_macro.h"
#include "core/protocol/protocol_settings.h"
#include "core/protocol/protocol_unlock.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelo {

struct KeyboardTestAccess;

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
//     auto keyboard = std::make_shared<Keyboard>(device_entry.dev());
//     keyboard->reload(std::nullopt);     // or reload(definition) to sideload
//     keyboard->set_key(0, 1, 2, "KC_A"); // sends only when it changes
//
// The keyboard holds the definition, the keymap, the encoders and the layout
// options itself, and owns one part per feature (macros(), lighting(),
// qmk_settings(), the dynamic tables, unlocking). Each part keeps its state
// private and talks to the keyboard through its KeyboardLink only. The
// keyboard carries the parts' core operations under the same names; the
// others are reached through the part (lighting(), custom_menus()). State is
// read through const accessors and changed only through operations, which
// notify what they changed (notifier()).
//
// All operations run on one thread (the GUI thread in the program); transport
// errors and definition errors leave them unchanged, ProtocolError signals an
// unsupported protocol version.
class Keyboard {
public:
    // A keyboard on an open device (not owned: the device entry owns and
    // closes it), talking through `usb_send`.
    explicit Keyboard(HidHandle* dev, UsbSend usb_send = default_usb_send);
    // A keyboard on any link (the offline keyboard's answers from memory).
    explicit Keyboard(std::unique_ptr<KeyboardLink> link);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Reads everything, in this order: definition and protocol versions,
    // layer count, macro count and size, lighting, QMK settings, dynamic
    // entry counts, then the keycode registry is rebuilt for this keyboard,
    // and only then keymap, encoders, layout options, macros, tap dance,
    // combos and key overrides are read. A definition handed in replaces the
    // one on the keyboard and skips the extension queries.
    void reload(const std::optional<nlohmann::ordered_json>& sideload_json);
    void reload();

    // The VIA protocol version (an offline keyboard has none and keeps -1).
    void reload_via_protocol();
    // Stock firmware from VIA 13 on names the version of its keycode table;
    // absent for every other keyboard and when the firmware does not answer.
    void reload_keycodes_version();
    // Protocol versions, definition and physical layout. Raises ProtocolError
    // for an unsupported version before the definition is stored.
    void reload_layout(const std::optional<nlohmann::ordered_json>& sideload_json);
    void reload_layers();
    // Keymap, encoder assignments and layout options. Encoders are read
    // through the extension, or on stock firmware from VIA 10 on through its
    // encoder commands (and the offline keyboard keeps them); any other
    // keyboard keeps an empty encoder map.
    void reload_keymap();

    // Writes one keymap entry, one encoder direction, or the layout options,
    // each only when it differs from the copy. Writing "RESET" into a key or
    // an encoder unlocks the keyboard first; an unlock that fails or is
    // cancelled writes nothing, leaves the copy and raises an error.
    // Positions the keymap does not hold raise an error.
    void set_key(int layer, int row, int col, const QString& code);
    // Writes many keymap entries, as set_key would, through the keymap
    // buffer: only the entries that differ from the copy, a few to a report.
    // Every position is checked and a "RESET" among the changes unlocks the
    // keyboard before the first write. A keyboard that refuses buffer writes
    // gets the rest key by key (and every later call too). `before_write`
    // runs before each write with the number of changed entries it carries,
    // and may throw to stop between writes; the copy holds what was written.
    void set_keys(const std::vector<std::pair<KeymapKey, QString>>& keys,
                  const std::function<void(int changed)>& before_write = {});
    void set_encoder(int layer, int index, int direction, const QString& code);
    void set_layout_options(int64_t options);

    // The keyboard id bytes as the keyboard sends them (8 bytes, wire order).
    QByteArray get_uid();
    // The switch matrix state reply; absent for a keyboard whose VIA version
    // was never read. Stock firmware from VIA 12 on is asked row by row from
    // an offset, as often as its matrix needs; the rows are then handed over
    // in the layout of one older reply (rows from byte 2), which may be
    // longer than a report.
    std::optional<QByteArray> matrix_poll();

    // Raises ProtocolError when either protocol version is not supported.
    void check_protocol_version() const;

    // What the keycode registry needs to know about this keyboard.
    KeyboardKeycodeInfo keycode_info() const;

    // ---- What was read

    // Protocol versions, -1 until read.
    int64_t via_protocol() const { return link_->via_protocol(); }
    int64_t kelo_protocol() const { return link_->kelo_protocol(); }
    // The keyboard's 64-bit id; absent (shown as -1) until read and for a
    // keyboard without the extension.
    const std::optional<uint64_t>& keyboard_id() const { return keyboard_id_; }
    // QMK's keycode table version as the firmware reports it (BCD, see
    // keycodes_version_text), absent unless the firmware reports one.
    const std::optional<uint32_t>& keycodes_version() const { return keycodes_version_; }

    // The whole definition document; absent until the reload accepted one.
    const std::optional<nlohmann::ordered_json>& definition() const;
    // True when the definition was handed in instead of read from the device.
    bool sideload() const { return sideload_; }

    // Matrix positions and encoder numbers the layout names, each once, in
    // order of first appearance.
    const std::vector<std::pair<int, int>>& rowcol() const { return rowcol_; }
    const std::vector<int>& encoderpos() const { return encoderpos_; }
    int encoder_count() const { return encoder_count_; }

    // The keymap and the encoder assignments as keycode strings.
    const std::map<KeymapKey, QString>& layout() const { return layout_; }
    const std::map<KeymapKey, QString>& encoder_layout() const { return encoder_layout_; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int layers() const { return layers_; }

    const std::optional<std::vector<LayoutLabel>>& layout_labels() const { return layout_labels_; }
    // The 32-bit layout options; -1 while the keyboard has none.
    int64_t layout_options() const { return layout_options_; }

    // Matrix keys (row and col set) and encoder keys (encoder_idx and
    // encoder_dir set) of the parsed layout.
    const std::vector<Key>& keys() const { return keys_; }
    const std::vector<Key>& encoders() const { return encoders_; }

    // The keyboard can be updated through the product's bootloader.
    bool kebl() const { return kebl_; }
    const std::optional<std::vector<CustomKeycode>>& custom_keycodes() const { return custom_keycodes_; }
    const std::optional<QString>& midi() const { return midi_; }

    // ---- The feature parts, for reading their state

    const ProtocolMacro& macros() const { return macro_; }
    const ProtocolLighting& lighting() const { return lighting_; }
    const ProtocolSettings& qmk_settings() const { return settings_; }
    const ProtocolCustomMenus& custom_menus() const { return custom_; }
    const ProtocolTapDance& tap_dance() const { return dynamic_.tap_dance(); }
    const ProtocolCombo& combos() const { return dynamic_.combo(); }
    const ProtocolKeyOverride& key_overrides() const { return dynamic_.key_override(); }

    // ... and for the operations the keyboard does not carry itself (the
    // lighting systems beyond rgblight, backlight and KeloRGB; the menu
    // values). A menu value is still written through set_custom_value, which
    // keeps the lighting's copy in step.
    ProtocolLighting& lighting() { return lighting_; }
    ProtocolCustomMenus& custom_menus() { return custom_; }

    // ---- The link

    // Sends one request through the link and returns the reply.
    QByteArray send(const QByteArray& request, int retries = PROTOCOL_RETRIES) { return link_->send(request, retries); }
    KeyboardLink& link() { return *link_; }
    const KeyboardLink& link() const { return *link_; }
    // The link to the device; null for the offline keyboard.
    DeviceLink* device_link() const { return device_link_; }
    // The device went away: closes it (a bootloader jump) ...
    void close_device() { link_->close(); }
    // ... or forgets it, leaving the close to its entry. Nothing is sent
    // afterwards either way.
    void detach_device();
    // The keyboard left while the device list could not yet be taken (see
    // KeyboardLink::mark_gone); its entry marks it when it closes.
    void mark_gone() { link_->mark_gone(); }
    bool gone() const { return link_->gone(); }
    // Raises KeyboardGone once the keyboard left: what waited on it ends there.
    void throw_if_gone() const { link_->throw_if_gone(); }
    // What the user calls the keyboard, for the message that it left.
    void set_name(const QString& name) { link_->set_name(name); }

    // The keycode registry of this keyboard: the one of no keyboard until the
    // reload has read what it needs, then this keyboard's numbering and names.
    // Every operation that turns keycodes into numbers or back does so under
    // it; the window puts the shown keyboard's in force for its widgets.
    const KeycodeRegistryPtr& keycodes() const { return link_->keycodes(); }

    // Tells the editors which part of the state changed; every write that
    // reached the keyboard and every re-read notifies its section.
    KeyboardNotifier& notifier() const { return link_->notifier(); }

    // ---- Macros (ProtocolMacro)

    void reload_macros_early() { macro_.reload_macros_early(); }
    void reload_macros_late() { macro_.reload_macros_late(); }
    void reload_macros() { macro_.reload_macros(); }
    void set_macro(const QByteArray& data) { macro_.set_macro(data); }
    nlohmann::ordered_json save_macro() const;
    void restore_macros(const nlohmann::ordered_json& macros);

    // ---- Dynamic tables (ProtocolDynamic)

    void reload_dynamic() { dynamic_.reload_dynamic(); }
    void reload_tap_dance() { dynamic_.tap_dance().reload(); }
    const TapDanceEntry& tap_dance_get(int idx) const { return tap_dance().get(idx); }
    void tap_dance_set(int idx, const TapDanceEntry& entry) { dynamic_.tap_dance().set(idx, entry); }
    nlohmann::ordered_json save_tap_dance() const;
    void restore_tap_dance(const nlohmann::ordered_json& data);
    void reload_combo() { dynamic_.combo().reload(); }
    const ComboEntry& combo_get(int idx) const { return combos().get(idx); }
    void combo_set(int idx, const ComboEntry& entry) { dynamic_.combo().set(idx, entry); }
    nlohmann::ordered_json save_combo() const;
    void restore_combo(const nlohmann::ordered_json& data);
    void reload_key_override() { dynamic_.key_override().reload(); }
    const KeyOverrideEntry& key_override_get(int idx) const { return key_overrides().get(idx); }
    void key_override_set(int idx, const KeyOverrideEntry& entry) { dynamic_.key_override().set(idx, entry); }
    nlohmann::ordered_json save_key_override() const;
    void restore_key_override(const nlohmann::ordered_json& data);

    // ---- Lighting (ProtocolLighting)

    void reload_persistent_rgb();
    void reload_rgb() { lighting_.reload_rgb(); }
    void set_qmk_rgblight_brightness(int value) { lighting_.set_qmk_rgblight_brightness(value); }
    void set_qmk_rgblight_effect(int index) { lighting_.set_qmk_rgblight_effect(index); }
    void set_qmk_rgblight_effect_speed(int value) { lighting_.set_qmk_rgblight_effect_speed(value); }
    void set_qmk_rgblight_color(int h, int s, int v) { lighting_.set_qmk_rgblight_color(h, s, v); }
    void set_qmk_backlight_brightness(int value) { lighting_.set_qmk_backlight_brightness(value); }
    void set_qmk_backlight_effect(int value) { lighting_.set_qmk_backlight_effect(value); }
    void save_rgb() { lighting_.save_rgb(); }
    void set_kelorgb_mode(int value) { lighting_.set_kelorgb_mode(value); }
    void set_kelorgb_speed(int value) { lighting_.set_kelorgb_speed(value); }
    void set_kelorgb_brightness(int value) { lighting_.set_kelorgb_brightness(value); }
    void set_kelorgb_color(int h, int s, int v) { lighting_.set_kelorgb_color(h, s, v); }
    void _kelorgb_set_mode() { lighting_._kelorgb_set_mode(); }

    // ---- QMK settings (ProtocolSettings)

    void reload_settings() { settings_.reload_settings(); }
    int qmk_settings_set(int qsid, int64_t value) { return settings_.qmk_settings_set(qsid, value); }
    void qmk_settings_reset() { settings_.qmk_settings_reset(); }

    // ---- Keyboard-specific menus (ProtocolCustomMenus)

    void reload_custom_menus();
    // Also re-reads the lighting when the value is a stock lighting one.
    void set_custom_value(const CustomControl& control, const QByteArray& value);

    // ---- Unlocking (ProtocolUnlock)

    int get_unlock_status(int retries = PROTOCOL_RETRIES) { return unlock_.get_unlock_status(retries); }
    int get_unlock_in_progress() { return unlock_.get_unlock_in_progress(); }
    std::vector<std::pair<int, int>> get_unlock_keys() { return unlock_.get_unlock_keys(); }
    void unlock_start() { unlock_.unlock_start(); }
    QByteArray unlock_poll() { return unlock_.unlock_poll(); }
    void lock() { unlock_.lock(); }

private:
    // Tests put the copy into states no keyboard answers with.
    friend struct KeyboardTestAccess;

    QByteArray fetch_definition();
    QByteArray read_keymap_buffer();
    QByteArray matrix_poll_from_offsets();
    // Keymap, encoders and layout options were read.
    void notify_keymap_read();

    // Encoder assignments travel through the extension or, on stock
    // firmware, through the VIA encoder commands.
    bool has_encoder_commands() const;
    static uint8_t stock_encoder_direction(int direction);
    // The clockwise and counter-clockwise keycode numbers of one encoder.
    std::pair<uint16_t, uint16_t> read_encoder(int layer, int encoder);
    void write_encoder(int layer, int encoder, int direction, uint16_t keycode);

    std::unique_ptr<KeyboardLink> link_;
    DeviceLink* device_link_ = nullptr;

    std::optional<uint64_t> keyboard_id_;
    std::optional<uint32_t> keycodes_version_;
    // Held apart so that this header needs only the declaration of the JSON
    // type; never null.
    std::unique_ptr<std::optional<nlohmann::ordered_json>> definition_;
    bool sideload_ = false;
    std::vector<std::pair<int, int>> rowcol_;
    std::vector<int> encoderpos_;
    int encoder_count_ = 0;
    std::map<KeymapKey, QString> layout_;
    std::map<KeymapKey, QString> encoder_layout_;
    int rows_ = 0;
    int cols_ = 0;
    int layers_ = 0;
    std::optional<std::vector<LayoutLabel>> layout_labels_;
    int64_t layout_options_ = -1;
    // The firmware answered a keymap buffer write as unhandled.
    bool keymap_buffer_writes_refused_ = false;
    std::vector<Key> keys_;
    std::vector<Key> encoders_;
    bool kebl_ = false;
    std::optional<std::vector<CustomKeycode>> custom_keycodes_;
    std::optional<QString> midi_;

    ProtocolMacro macro_{*link_};
    ProtocolDynamic dynamic_{*link_};
    ProtocolLighting lighting_{*link_};
    ProtocolSettings settings_{*link_};
    ProtocolUnlock unlock_{*link_};
    ProtocolCustomMenus custom_{*link_};
};

} // namespace kelo
