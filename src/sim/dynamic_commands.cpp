#include "sim/feature_groups.h"
#include "sim/sim_dynamic.h"

#include <algorithm>

namespace kelo::sim {

namespace {

constexpr uint8_t DYNAMIC_ENTRY_OP = 0x0D;
// The extension version that brought the dynamic tables.
constexpr uint32_t DYNAMIC_SINCE = 4;

enum Operation : uint8_t {
    GET_NUMBER_OF_ENTRIES = 0,
    TAP_DANCE_GET = 1,
    TAP_DANCE_SET = 2,
    COMBO_GET = 3,
    COMBO_SET = 4,
    KEY_OVERRIDE_GET = 5,
    KEY_OVERRIDE_SET = 6,
};

// Where the record starts in a set request (after 254, 13, operation,
// index) and in a get answer (after the status byte).
constexpr int REQUEST_RECORD = 4;
constexpr int REPLY_RECORD = 1;

uint8_t u8_at(const QByteArray& data, int offset)
{
    return static_cast<uint8_t>(data[offset]);
}

uint16_t u16_le_at(const QByteArray& data, int offset)
{
    return static_cast<uint16_t>(u8_at(data, offset) | u8_at(data, offset + 1) << 8);
}

void put_u16_le(QByteArray& out, int offset, uint16_t value)
{
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>(value >> 8);
}

// The firmware's own packing of its three structures.

void put_record(QByteArray& out, int at, const SimTapDance& entry)
{
    put_u16_le(out, at, entry.on_tap);
    put_u16_le(out, at + 2, entry.on_hold);
    put_u16_le(out, at + 4, entry.on_double_tap);
    put_u16_le(out, at + 6, entry.on_tap_hold);
    put_u16_le(out, at + 8, entry.tapping_term);
}

void put_record(QByteArray& out, int at, const SimCombo& entry)
{
    for (int i = 0; i < 4; ++i)
        put_u16_le(out, at + 2 * i, entry.keys[static_cast<size_t>(i)]);
    put_u16_le(out, at + 8, entry.output);
}

void put_record(QByteArray& out, int at, const SimKeyOverride& entry)
{
    put_u16_le(out, at, entry.trigger);
    put_u16_le(out, at + 2, entry.replacement);
    put_u16_le(out, at + 4, entry.layers);
    out[at + 6] = static_cast<char>(entry.trigger_mods);
    out[at + 7] = static_cast<char>(entry.negative_mod_mask);
    out[at + 8] = static_cast<char>(entry.suppressed_mods);
    out[at + 9] = static_cast<char>(entry.options);
}

void take_record(const QByteArray& in, int at, SimTapDance& entry)
{
    entry = {u16_le_at(in, at), u16_le_at(in, at + 2), u16_le_at(in, at + 4), u16_le_at(in, at + 6),
             u16_le_at(in, at + 8)};
}

void take_record(const QByteArray& in, int at, SimCombo& entry)
{
    for (int i = 0; i < 4; ++i)
        entry.keys[static_cast<size_t>(i)] = u16_le_at(in, at + 2 * i);
    entry.output = u16_le_at(in, at + 8);
}

void take_record(const QByteArray& in, int at, SimKeyOverride& entry)
{
    entry = {u16_le_at(in, at), u16_le_at(in, at + 2), u16_le_at(in, at + 4), u8_at(in, at + 6),
             u8_at(in, at + 7), u8_at(in, at + 8),     u8_at(in, at + 9)};
}

// Whether the entry would send the reset keycode as a keystroke: any of the
// four tap dance keys, a combo's output, a key override's replacement. A
// reset key among a combo's inputs or as an override's trigger is only a
// key to press.
bool sends_reset(const SimTapDance& entry, uint16_t reset)
{
    return entry.on_tap == reset || entry.on_hold == reset || entry.on_double_tap == reset ||
           entry.on_tap_hold == reset;
}

bool sends_reset(const SimCombo& entry, uint16_t reset)
{
    return entry.output == reset;
}

bool sends_reset(const SimKeyOverride& entry, uint16_t reset)
{
    return entry.replacement == reset;
}

uint8_t count_of(size_t size)
{
    return static_cast<uint8_t>(std::min<size_t>(size, 255));
}

template <typename Entry>
void get_entry(const SimDynamicEntries& tables, const std::vector<Entry>& table, uint8_t operation, int index,
               QByteArray& reply)
{
    if (auto status = tables.get_status.find({operation, index}); status != tables.get_status.end()) {
        reply[0] = static_cast<char>(status->second);
        return;
    }
    if (index >= static_cast<int>(count_of(table.size()))) {
        reply[0] = static_cast<char>(DYNAMIC_STATUS_FAILED);
        return;
    }
    reply[0] = static_cast<char>(DYNAMIC_STATUS_OK);
    put_record(reply, REPLY_RECORD, table[static_cast<size_t>(index)]);
}

template <typename Entry>
void set_entry(const SimState& state, std::vector<Entry>& table, int index, const QByteArray& request,
               QByteArray& reply)
{
    Entry entry;
    take_record(request, REQUEST_RECORD, entry);
    // The bootloader jump is refused while the keyboard is locked, as for
    // the keymap.
    const bool refused = !state.unlocked && sends_reset(entry, state.reset_keycode());
    if (index >= static_cast<int>(count_of(table.size())) || refused) {
        reply[0] = static_cast<char>(DYNAMIC_STATUS_FAILED);
        return;
    }
    table[static_cast<size_t>(index)] = entry;
    reply[0] = static_cast<char>(DYNAMIC_STATUS_OK);
}

} // namespace

// The dynamic tables behind one extension command with an operation byte:
// the three counts, and get and set per kind. A get answers a status byte
// (0 for success) and the record behind it; an index beyond the count
// answers DYNAMIC_STATUS_FAILED, and a set beyond it changes nothing, as
// does a set that would send the reset keycode while the keyboard is locked.
// Firmware older than the tables does not know the command.
void install_dynamic_commands(CommandTable& table)
{
    table.add_extension(DYNAMIC_ENTRY_OP, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        if (state.kelo_protocol < DYNAMIC_SINCE)
            return false;
        SimDynamicEntries& tables = state.dynamic;
        const uint8_t operation = u8_at(request, 2);
        const int index = u8_at(request, 3);
        switch (operation) {
        case GET_NUMBER_OF_ENTRIES:
            reply[0] = static_cast<char>(count_of(tables.tap_dance.size()));
            reply[1] = static_cast<char>(count_of(tables.combo.size()));
            reply[2] = static_cast<char>(count_of(tables.key_override.size()));
            return true;
        case TAP_DANCE_GET:
            get_entry(tables, tables.tap_dance, operation, index, reply);
            return true;
        case COMBO_GET:
            get_entry(tables, tables.combo, operation, index, reply);
            return true;
        case KEY_OVERRIDE_GET:
            get_entry(tables, tables.key_override, operation, index, reply);
            return true;
        case TAP_DANCE_SET:
            set_entry(state, tables.tap_dance, index, request, reply);
            return true;
        case COMBO_SET:
            set_entry(state, tables.combo, index, request, reply);
            return true;
        case KEY_OVERRIDE_SET:
            set_entry(state, tables.key_override, index, request, reply);
            return true;
        default:
            return false;
        }
    });
}

SimDynamicEntries dynamic_entries_pattern(int tap_dance, int combo, int key_override)
{
    constexpr uint16_t KC_A = 0x04;
    constexpr uint16_t KC_1 = 0x1E;
    constexpr uint16_t KC_ESCAPE = 0x29;
    constexpr uint8_t LSHIFT = 0x02;
    constexpr uint8_t ENABLED = 0x80;
    auto letter = [](int i) { return static_cast<uint16_t>(KC_A + i % 26); };
    SimDynamicEntries tables;
    for (int i = 0; i < std::clamp(tap_dance, 0, 255); ++i)
        tables.tap_dance.push_back({letter(i), static_cast<uint16_t>(KC_1 + i % 10), 0, 0, 200});
    for (int i = 0; i < std::clamp(combo, 0, 255); ++i)
        tables.combo.push_back({{letter(i), letter(i + 1), 0, 0}, KC_ESCAPE});
    for (int i = 0; i < std::clamp(key_override, 0, 255); ++i)
        tables.key_override.push_back({letter(i), letter(i + 1), 0xFFFF, LSHIFT, 0, 0, ENABLED});
    return tables;
}

} // namespace kelo::sim
