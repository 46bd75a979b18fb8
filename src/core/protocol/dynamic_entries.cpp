/*
 * Converts tap dance, combo and key override entries between three forms: the held fields, a
 * 10-byte wire record and a layout-file JSON value. On the wire side, serialize() appends fields
 * in a fixed order and from_record() reads them back at the matching offsets, with the caller's
 * registry translating keycode strings to numbers and back. On the file side, save() writes
 * keycodes as the strings held, and restore() checks the whole shape before it takes a value. The
 * two directions of each pair must change together, since nothing in a record or a list names its
 * fields. Failed checks raise Error.
 */
#include "core/protocol/dynamic_entries.h"

#include "core/keycodes/keycode_registry.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

namespace kelo {

namespace {

using json = nlohmann::ordered_json;

// Guards the fixed-offset reads in from_record(), which do no bounds checks of their own. Only a
// short record is refused; bytes past the tenth are ignored.
void check_record(const QByteArray& record, const char* kind)
{
    if (record.size() < DYNAMIC_RECORD_SIZE)
        throw Error(QStringLiteral("a %1 record needs %2 bytes, got %3")
                        .arg(QLatin1String(kind))
                        .arg(DYNAMIC_RECORD_SIZE)
                        .arg(record.size()));
}

uint16_t u16_le(const QByteArray& record, int offset)
{
    // Each byte goes through uint8_t first, because a plain char may be signed and a byte such as
    // 0x80 would otherwise spread its sign over the upper bits. The shift binds tighter than the
    // or, so bytes 34 12 (hex) give 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(record[offset]) | static_cast<uint8_t>(record[offset + 1]) << 8);
}

uint8_t u8(const QByteArray& record, int offset)
{
    return static_cast<uint8_t>(record[offset]);
}

// Low byte first, the mirror of u16_le(): 0x1234 is appended as 34 12 (hex).
void append_u16_le(QByteArray& out, uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

// A held number that must fit its record field; anything else would be cut
// short on the wire and land as a different value.
uint16_t field(int value, int max, const char* kind, const char* name)
{
    if (value < 0 || value > max)
        throw Error(QStringLiteral("%1 %2 must be between 0 and %3, got %4")
                        .arg(QLatin1String(kind), QLatin1String(name))
                        .arg(max)
                        .arg(value));
    // The range check above makes this cast lossless. Without it 65536 would become 0.
    return static_cast<uint16_t>(value);
}

void append_keycode(QByteArray& out, const QString& keycode, const KeycodeRegistry& keycodes)
{
    // The number comes from the registry passed in, so the same string can give different bytes
    // for keyboards with different registries.
    append_u16_le(out, static_cast<uint16_t>(keycodes.deserialize(keycode)));
}

QString keycode_at(const QByteArray& record, int offset, const KeycodeRegistry& keycodes)
{
    return keycodes.serialize(u16_le(record, offset));
}

// Never returns, so the restore() functions can use it as a guard and read the element right after
// the check without an else branch.
[[noreturn]] void malformed(const char* section, int index, const char* expected)
{
    throw Error(QStringLiteral("%1 entry %2 in the layout file is malformed: expected %3")
                    .arg(QLatin1String(section))
                    .arg(index)
                    .arg(QLatin1String(expected)));
}

bool is_count(const json& value, int max)
{
    // The type test comes first because get() throws the JSON library's own exception on a value
    // that is not a number. Strings and fractions fail here, and so does 200.0, which is held as a
    // float. Comparing as 64 bits means 4294967296 is refused instead of being narrowed to 0
    // first.
    return value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= max;
}

// These texts appear only in the error message. The rules themselves are in the restore()
// functions, so a change there needs the same change here.
constexpr const char* TAP_DANCE_SHAPE =
    "a list of four keycode strings and a tapping term from 0 to 65535: [on tap, on hold, on double tap, "
    "on tap + hold, tapping term]";
constexpr const char* COMBO_SHAPE = "a list of five keycode strings: [key 1, key 2, key 3, key 4, output]";
constexpr const char* KEY_OVERRIDE_SHAPE =
    "an object with the keycode strings trigger and replacement, layers from 0 to 65535, and trigger_mods, "
    "negative_mod_mask, suppressed_mods and options from 0 to 255";

} // namespace

// --- tap dance ---

bool TapDanceEntry::needs_unlock() const
{
    return on_tap == RESET_KEYCODE || on_hold == RESET_KEYCODE || on_double_tap == RESET_KEYCODE ||
           on_tap_hold == RESET_KEYCODE;
}

QByteArray TapDanceEntry::serialize(const KeycodeRegistry& keycodes) const
{
    QByteArray out;
    out.reserve(DYNAMIC_RECORD_SIZE);
    // The order of these calls is the record layout: keycodes at offsets 0, 2, 4 and 6, then the
    // tapping term at 8. A term of 200 ends the record with C8 00 (hex).
    append_keycode(out, on_tap, keycodes);
    append_keycode(out, on_hold, keycodes);
    append_keycode(out, on_double_tap, keycodes);
    append_keycode(out, on_tap_hold, keycodes);
    append_u16_le(out, field(tapping_term, DYNAMIC_U16_MAX, "tap dance", "tapping term"));
    return out;
}

TapDanceEntry TapDanceEntry::from_record(const QByteArray& record, const KeycodeRegistry& keycodes)
{
    check_record(record, "tap dance");
    // The values fill the struct by position, so reordering the members of TapDanceEntry would
    // silently mix up the keycodes.
    return {keycode_at(record, 0, keycodes), keycode_at(record, 2, keycodes), keycode_at(record, 4, keycodes),
            keycode_at(record, 6, keycodes), u16_le(record, 8)};
}

json TapDanceEntry::save() const
{
    return json::array({on_tap.toStdString(), on_hold.toStdString(), on_double_tap.toStdString(),
                        on_tap_hold.toStdString(), tapping_term});
}

TapDanceEntry TapDanceEntry::restore(const json& element, int index)
{
    // The size test must come before element[4]: indexing a const JSON array past its end is
    // undefined. A list with extra elements is refused as well.
    if (!element.is_array() || element.size() != 5 || !is_count(element[4], DYNAMIC_U16_MAX))
        malformed("tap_dance", index, TAP_DANCE_SHAPE);
    for (int i = 0; i < 4; ++i)
        if (!element[i].is_string())
            malformed("tap_dance", index, TAP_DANCE_SHAPE);
    auto text = [&](int i) { return QString::fromStdString(element[i].get<std::string>()); };
    return {text(0), text(1), text(2), text(3), element[4].get<int>()};
}

// --- combo ---

bool ComboEntry::needs_unlock() const
{
    return output == RESET_KEYCODE;
}

QByteArray ComboEntry::serialize(const KeycodeRegistry& keycodes) const
{
    QByteArray out;
    out.reserve(DYNAMIC_RECORD_SIZE);
    // The four inputs take offsets 0 to 6 and the output takes 8, so all ten bytes are keycodes
    // and no range check is needed here.
    for (const QString& key : keys)
        append_keycode(out, key, keycodes);
    append_keycode(out, output, keycodes);
    return out;
}

ComboEntry ComboEntry::from_record(const QByteArray& record, const KeycodeRegistry& keycodes)
{
    check_record(record, "combo");
    ComboEntry entry;
    // Two bytes per key: i = 3 reads offset 6, just before the output at 8.
    for (int i = 0; i < 4; ++i)
        entry.keys[static_cast<size_t>(i)] = keycode_at(record, 2 * i, keycodes);
    entry.output = keycode_at(record, 8, keycodes);
    return entry;
}

json ComboEntry::save() const
{
    json out = json::array();
    for (const QString& key : keys)
        out.push_back(key.toStdString());
    out.push_back(output.toStdString());
    return out;
}

ComboEntry ComboEntry::restore(const json& element, int index)
{
    if (!element.is_array() || element.size() != 5)
        malformed("combo", index, COMBO_SHAPE);
    // Covers the output along with the four keys, so the get<std::string>() calls below cannot
    // meet another type.
    for (const json& value : element)
        if (!value.is_string())
            malformed("combo", index, COMBO_SHAPE);
    ComboEntry entry;
    for (size_t i = 0; i < 4; ++i)
        entry.keys[i] = QString::fromStdString(element[i].get<std::string>());
    entry.output = QString::fromStdString(element[4].get<std::string>());
    return entry;
}

// --- key override options ---

KeyOverrideOptions::KeyOverrideOptions(uint8_t options)
    : activation_trigger_down(options & 0x01), activation_required_mod_down(options & 0x02),
      activation_negative_mod_up(options & 0x04), one_mod(options & 0x08), no_reregister_trigger(options & 0x10),
      no_unregister_on_other_key_down(options & 0x20), enabled(options & 0x80)
{
}

uint8_t KeyOverrideOptions::serialize() const
{
    // Uses the same masks as the constructor. With only one_mod and enabled set the result is 0x08
    // | 0x80 = 0x88; reading 0xC8 and writing it back also gives 0x88, as 0x40 is in neither list.
    return static_cast<uint8_t>((activation_trigger_down ? 0x01 : 0) | (activation_required_mod_down ? 0x02 : 0) |
                                (activation_negative_mod_up ? 0x04 : 0) | (one_mod ? 0x08 : 0) |
                                (no_reregister_trigger ? 0x10 : 0) | (no_unregister_on_other_key_down ? 0x20 : 0) |
                                (enabled ? 0x80 : 0));
}

// --- key override ---

KeyOverrideEntry::KeyOverrideEntry(QString trigger, QString replacement, int layers, int trigger_mods,
                                   int negative_mod_mask, int suppressed_mods, KeyOverrideOptions options)
    : trigger(std::move(trigger)), replacement(std::move(replacement)), layers(layers), trigger_mods(trigger_mods),
      negative_mod_mask(negative_mod_mask), suppressed_mods(suppressed_mods), options(options)
{
}

bool KeyOverrideEntry::needs_unlock() const
{
    return replacement == RESET_KEYCODE;
}

QByteArray KeyOverrideEntry::serialize(const KeycodeRegistry& keycodes) const
{
    QByteArray out;
    out.reserve(DYNAMIC_RECORD_SIZE);
    // Three 16-bit values at offsets 0, 2 and 4, then four single bytes at 6 to 9, which makes
    // ten. An out-of-range mask throws from field() before a record is returned.
    append_keycode(out, trigger, keycodes);
    append_keycode(out, replacement, keycodes);
    append_u16_le(out, field(layers, DYNAMIC_U16_MAX, "key override", "layers"));
    out.append(static_cast<char>(field(trigger_mods, 0xFF, "key override", "trigger_mods")));
    out.append(static_cast<char>(field(negative_mod_mask, 0xFF, "key override", "negative_mod_mask")));
    out.append(static_cast<char>(field(suppressed_mods, 0xFF, "key override", "suppressed_mods")));
    out.append(static_cast<char>(options.serialize()));
    return out;
}

KeyOverrideEntry KeyOverrideEntry::from_record(const QByteArray& record, const KeycodeRegistry& keycodes)
{
    check_record(record, "key override");
    // These follow the constructor's parameter order. Four of the values are plain integers in a
    // row, so the compiler would not notice two of them swapped.
    return {keycode_at(record, 0, keycodes),
            keycode_at(record, 2, keycodes),
            u16_le(record, 4),
            u8(record, 6),
            u8(record, 7),
            u8(record, 8),
            KeyOverrideOptions(u8(record, 9))};
}

bool KeyOverrideEntry::same_record(const KeyOverrideEntry& other, const KeycodeRegistry& keycodes) const
{
    // Builds both records, so it throws if either entry holds a mask that does not fit its field
    // or, for a keycode, whatever deserialize() raises.
    return serialize(keycodes) == other.serialize(keycodes);
}

bool KeyOverrideEntry::operator==(const KeyOverrideEntry& other) const
{
    // Takes the registry from keycode_registry() instead of a parameter, so the result can change
    // with the registry in force. Code that has a keyboard's own registry should call
    // same_record().
    return same_record(other, keycode_registry());
}

json KeyOverrideEntry::save() const
{
    // ordered_json keeps insertion order, so the keys appear in the file in the order they are
    // assigned here.
    json out = json::object();
    out["trigger"] = trigger.toStdString();
    out["replacement"] = replacement.toStdString();
    out["layers"] = layers;
    out["trigger_mods"] = trigger_mods;
    out["negative_mod_mask"] = negative_mod_mask;
    out["suppressed_mods"] = suppressed_mods;
    out["options"] = options.serialize();
    return out;
}

void KeyOverrideEntry::restore(const json& element, int index)
{
    // Tests that the key exists before at(), which throws on a missing one. Keys that are not
    // asked for are ignored.
    auto has = [&](const char* name, auto check) { return element.contains(name) && check(element.at(name)); };
    auto is_string = [](const json& value) { return value.is_string(); };
    auto is_u16 = [](const json& value) { return is_count(value, DYNAMIC_U16_MAX); };
    auto is_u8 = [](const json& value) { return is_count(value, 0xFF); };
    if (!element.is_object() || !has("trigger", is_string) || !has("replacement", is_string) ||
        !has("layers", is_u16) || !has("trigger_mods", is_u8) || !has("negative_mod_mask", is_u8) ||
        !has("suppressed_mods", is_u8) || !has("options", is_u8))
        malformed("key_override", index, KEY_OVERRIDE_SHAPE);
    // Nothing is assigned until every check has passed, so a malformed element leaves this entry
    // unchanged.
    trigger = QString::fromStdString(element.at("trigger").get<std::string>());
    replacement = QString::fromStdString(element.at("replacement").get<std::string>());
    layers = element.at("layers").get<int>();
    trigger_mods = element.at("trigger_mods").get<int>();
    negative_mod_mask = element.at("negative_mod_mask").get<int>();
    suppressed_mods = element.at("suppressed_mods").get<int>();
    // is_u8 has already limited the value to 0..255, so it fits. A file value of 193 (0xC1) is
    // held as 0x81, because the flags have no place for bit 6.
    options = KeyOverrideOptions(element.at("options").get<uint8_t>());
}

} // namespace kelo
