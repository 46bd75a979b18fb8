#pragma once

#include "core/protocol/base_protocol.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/unlocker.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>
#include <vector>

// What the tap dance, combo and key override groups share: reading a table,
// writing one entry, and restoring a table from a layout file. The three
// differ only in their record, their operations and which keycodes need an
// unlock, which the entry types carry.
namespace kelo::dynamic_table {

// How the tables are named in messages.
inline constexpr const char* TAP_DANCE = "tap dance";
inline constexpr const char* COMBO = "combo";
inline constexpr const char* KEY_OVERRIDE = "key override";

// Reads `count` records with `get_operation` into entries.
template <typename Entry>
std::vector<Entry> read(BaseProtocol& group, uint8_t get_operation, int count)
{
    std::vector<Entry> entries;
    for (const QByteArray& record : group._retrieve_dynamic_entries(get_operation, count))
        entries.push_back(Entry::from_record(record));
    return entries;
}

// The section of the notifier that names the table of `Entry`.
template <typename Entry>
constexpr KeyboardSection section_of()
{
    if constexpr (std::is_same_v<Entry, TapDanceEntry>)
        return KeyboardSection::TapDance;
    else if constexpr (std::is_same_v<Entry, ComboEntry>)
        return KeyboardSection::Combos;
    else
        return KeyboardSection::KeyOverrides;
}

// The held entry `idx`; an index the table does not have raises an error.
template <typename Entry>
const Entry& held(const std::vector<Entry>& entries, int idx, const char* kind)
{
    if (idx < 0 || idx >= static_cast<int>(entries.size()))
        throw Error(QStringLiteral("there is no %1 entry %2 (the keyboard has %3)")
                        .arg(QLatin1String(kind))
                        .arg(idx)
                        .arg(entries.size()));
    return entries[static_cast<size_t>(idx)];
}

// Writes `entry` as entry `idx` when it differs from the held one, unlocking
// first when it carries the reset keycode where that keycode acts. The copy
// changes only once the keyboard has taken the record, so a failed write can
// be repeated.
template <typename Entry>
void write(BaseProtocol& group, std::vector<Entry>& entries, int idx, const Entry& entry, uint8_t set_operation,
           const char* kind, int retries = PROTOCOL_RETRIES)
{
    const auto in_force = group.keycodes_in_force();
    if (held(entries, idx, kind) == entry)
        return;
    const QByteArray record = entry.serialize();
    if (entry.needs_unlock())
        Unlocker::unlock(group.keyboard());
    group.send(
        Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, set_operation, static_cast<uint8_t>(idx)}.bytes(record),
        retries);
    entries[static_cast<size_t>(idx)] = entry;
    group.notifier().notify(section_of<Entry>());
}

// Restores the first `count` elements of a layout file's `section` list
// through `set(index, entry)`; `parse(element, index)` turns an element into
// an entry. Every element that would be written is checked before the first
// write, so a malformed one leaves the table as it was.
template <typename Parse, typename Set>
void restore(const nlohmann::ordered_json& data, const char* section, int count, Parse parse, Set set)
{
    if (!data.is_array())
        throw Error(QStringLiteral("%1 in the layout file must be a list").arg(QLatin1String(section)));
    const int used = std::min(static_cast<int>(data.size()), std::max(count, 0));
    std::vector<decltype(parse(data[0], 0))> parsed;
    for (int i = 0; i < used; ++i)
        parsed.push_back(parse(data[static_cast<size_t>(i)], i));
    for (int i = 0; i < used; ++i)
        set(i, parsed[static_cast<size_t>(i)]);
}

// The layout-file form of a whole table, in index order.
template <typename Entry>
nlohmann::ordered_json save(const std::vector<Entry>& entries)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Entry& entry : entries)
        out.push_back(entry.save());
    return out;
}

} // namespace kelo::dynamic_table
