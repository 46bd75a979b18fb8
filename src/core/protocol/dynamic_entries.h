#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace kelo {

struct KeycodeRegistry;

// The records of the keyboard's three dynamic tables (tap dance, combos, key
// overrides) as the connection holds them, their 10-byte little-endian wire
// form and their layout-file form.
//
// Keycodes are held as keycode strings; serialize() turns them into numbers
// of a keyboard's keycode generation, from_record() turns numbers back into
// strings, so both take the keycode registry of the keyboard.
// restore() validates the layout-file form and raises kelo::Error naming the
// element when it has the wrong shape; `index` only serves that message.

// Every dynamic entry travels as a record of this many bytes.
inline constexpr int DYNAMIC_RECORD_SIZE = 10;

// Largest value of a 16-bit record field (tapping term, layer mask).
inline constexpr int DYNAMIC_U16_MAX = 0xFFFF;

// One key acting differently on tap, hold, double tap and tap-then-hold.
struct TapDanceEntry {
    QString on_tap = QStringLiteral("KC_NO");
    QString on_hold = QStringLiteral("KC_NO");
    QString on_double_tap = QStringLiteral("KC_NO");
    QString on_tap_hold = QStringLiteral("KC_NO");
    // Milliseconds, 0 to 65535.
    int tapping_term = 0;

    bool operator==(const TapDanceEntry&) const = default;

    // Any of the four keycodes is the reset keycode.
    bool needs_unlock() const;

    // The wire record; raises kelo::Error for a tapping term outside 0..65535.
    QByteArray serialize(const KeycodeRegistry& keycodes) const;
    // From the first DYNAMIC_RECORD_SIZE bytes of `record`, which must hold
    // at least that many.
    static TapDanceEntry from_record(const QByteArray& record, const KeycodeRegistry& keycodes);

    // [on tap, on hold, on double tap, on tap + hold, tapping term].
    nlohmann::ordered_json save() const;
    static TapDanceEntry restore(const nlohmann::ordered_json& element, int index);
};

// Up to four keys pressed together produce the output key.
struct ComboEntry {
    std::array<QString, 4> keys = {QStringLiteral("KC_NO"), QStringLiteral("KC_NO"), QStringLiteral("KC_NO"),
                                   QStringLiteral("KC_NO")};
    QString output = QStringLiteral("KC_NO");

    bool operator==(const ComboEntry&) const = default;

    // Only the output can jump to the bootloader: a reset key among the
    // inputs is just a key to press.
    bool needs_unlock() const;

    QByteArray serialize(const KeycodeRegistry& keycodes) const;
    static ComboEntry from_record(const QByteArray& record, const KeycodeRegistry& keycodes);

    // [key 1, key 2, key 3, key 4, output].
    nlohmann::ordered_json save() const;
    static ComboEntry restore(const nlohmann::ordered_json& element, int index);
};

// The options byte of a key override as flags. Bit 6 has no meaning: it is
// dropped when a byte is read and written as 0.
class KeyOverrideOptions {
public:
    bool activation_trigger_down = false;         // bit 0
    bool activation_required_mod_down = false;    // bit 1
    bool activation_negative_mod_up = false;      // bit 2
    bool one_mod = false;                         // bit 3
    bool no_reregister_trigger = false;           // bit 4
    bool no_unregister_on_other_key_down = false; // bit 5
    bool enabled = false;                         // bit 7

    KeyOverrideOptions() = default;
    explicit KeyOverrideOptions(uint8_t options);

    uint8_t serialize() const;

    bool operator==(const KeyOverrideOptions&) const = default;
};

// A trigger key pressed with certain modifiers is replaced by another key.
class KeyOverrideEntry {
public:
    QString trigger = QStringLiteral("KC_NO");
    QString replacement = QStringLiteral("KC_NO");
    // Bit n: active on layer n (16 layers).
    int layers = 0;
    // Modifier masks, bit 0 LCtrl ... bit 7 RGui: must be held, must not be
    // held, removed while the replacement is sent.
    int trigger_mods = 0;
    int negative_mod_mask = 0;
    int suppressed_mods = 0;
    KeyOverrideOptions options;

    KeyOverrideEntry() = default;
    // The seven record values in record order.
    KeyOverrideEntry(QString trigger, QString replacement, int layers, int trigger_mods, int negative_mod_mask,
                     int suppressed_mods, KeyOverrideOptions options);

    // Only the replacement is ever sent as a keystroke.
    bool needs_unlock() const;

    // The wire record; raises kelo::Error for a layer mask outside 16 bits or
    // a modifier mask outside 8 bits.
    QByteArray serialize(const KeycodeRegistry& keycodes) const;
    static KeyOverrideEntry from_record(const QByteArray& record, const KeycodeRegistry& keycodes);

    // Two entries are equal when they put the same record on the wire, so
    // two spellings of one keycode compare equal.
    bool same_record(const KeyOverrideEntry& other, const KeycodeRegistry& keycodes) const;
    // same_record() under the registry in force, for the window.
    bool operator==(const KeyOverrideEntry& other) const;

    // {trigger, replacement, layers, trigger_mods, negative_mod_mask,
    // suppressed_mods, options} with the options as their byte.
    nlohmann::ordered_json save() const;
    // Fills the fields from a layout-file object.
    void restore(const nlohmann::ordered_json& element, int index);
};

} // namespace kelo
