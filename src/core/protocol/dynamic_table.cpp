/*
 * Reads, writes, saves and restores a dynamic table through the keyboard link, with one template
 * body for all three entry types. DynamicTableTraits supplies what differs: operation codes,
 * names, notification section, retry count and parser. The count has to be set before reload()
 * fills the entries, and get() and set() work only on entries already read. Restoring a layout
 * goes through parse() and then set(), so unchanged entries cost no traffic and reset keycodes
 * still ask for an unlock.
 */
#include "core/protocol/dynamic_table.h"

#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelo {

namespace {

// What sets the three tables apart besides their entry type.
template <typename Entry>
struct DynamicTableTraits;

template <>
struct DynamicTableTraits<TapDanceEntry> {
    static constexpr uint8_t GET = DYNAMIC_KELO_TAP_DANCE_GET;
    static constexpr uint8_t SET = DYNAMIC_KELO_TAP_DANCE_SET;
    // How the table is named in messages and in layout files.
    static constexpr const char* KIND = "tap dance";
    static constexpr const char* SECTION = "tap_dance";
    // The section announced after a full reload and after each accepted write.
    static constexpr KeyboardSection NOTIFIES = KeyboardSection::TapDance;
    static constexpr int SET_RETRIES = PROTOCOL_RETRIES;
    static TapDanceEntry parse(const nlohmann::ordered_json& element, int idx)
    {
        return TapDanceEntry::restore(element, idx);
    }
};

template <>
struct DynamicTableTraits<ComboEntry> {
    static constexpr uint8_t GET = DYNAMIC_KELO_COMBO_GET;
    static constexpr uint8_t SET = DYNAMIC_KELO_COMBO_SET;
    static constexpr const char* KIND = "combo";
    static constexpr const char* SECTION = "combo";
    static constexpr KeyboardSection NOTIFIES = KeyboardSection::Combos;
    static constexpr int SET_RETRIES = PROTOCOL_RETRIES;
    static ComboEntry parse(const nlohmann::ordered_json& element, int idx)
    {
        return ComboEntry::restore(element, idx);
    }
};

template <>
struct DynamicTableTraits<KeyOverrideEntry> {
    static constexpr uint8_t GET = DYNAMIC_KELO_KEY_OVERRIDE_GET;
    static constexpr uint8_t SET = DYNAMIC_KELO_KEY_OVERRIDE_SET;
    static constexpr const char* KIND = "key override";
    static constexpr const char* SECTION = "key_override";
    static constexpr KeyboardSection NOTIFIES = KeyboardSection::KeyOverrides;
    // Unlike the other dynamic writes, a key override write is sent once: a
    // lost reply fails it at once.
    static constexpr int SET_RETRIES = 1;
    static KeyOverrideEntry parse(const nlohmann::ordered_json& element, int idx)
    {
        // KeyOverrideEntry::restore() fills an existing object, while the other two return a new
        // one. This wrapper gives parse() the same form for all three.
        KeyOverrideEntry entry;
        entry.restore(element, idx);
        return entry;
    }
};

// Whether writing `entry` over `held` would change nothing. Tap dance and
// combo entries compare as the strings the user gave; a key override compares
// by the record it puts on the wire.
template <typename Entry>
bool same_entry(const Entry& held, const Entry& entry, const KeycodeRegistry&)
{
    return held == entry;
}

// A non-template overload wins over the template for equally good arguments, so set() picks this
// one for key overrides without a special case.
bool same_entry(const KeyOverrideEntry& held, const KeyOverrideEntry& entry, const KeycodeRegistry& keycodes)
{
    return held.same_record(entry, keycodes);
}

} // namespace

template <typename Entry>
void DynamicTable<Entry>::set_count(int count)
{
    // A non-zero count leaves the old entries in place, so count() and the number of entries can
    // differ until reload() has run.
    count_ = count;
    if (count == 0)
        entries_.clear();
}

template <typename Entry>
void DynamicTable<Entry>::reload()
{
    using Traits = DynamicTableTraits<Entry>;
    // Cleared before the first request and filled only from the local list, so an error halfway
    // leaves an empty table and not a mix of old and new entries.
    entries_.clear();
    std::vector<Entry> read;
    for (int idx = 0; idx < count_; ++idx) {
        const Reply reply(link_.send(
            Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, Traits::GET, static_cast<uint8_t>(idx)}));
        // Byte 0 of the reply is the status, and zero means success. The record follows in bytes 1
        // to 10.
        if (reply.u8(0) != 0) {
            throw Error(
                QStringLiteral("failed retrieving dynamic=%1 entry %2 from the device").arg(Traits::GET).arg(idx));
        }
        read.push_back(Entry::from_record(reply.bytes(1, DYNAMIC_RECORD_SIZE), link_.registry()));
    }
    // The complete list is in place before the notification, so listeners that read the table see
    // the new entries.
    entries_ = std::move(read);
    link_.notifier().notify(Traits::NOTIFIES);
}

template <typename Entry>
const Entry& DynamicTable<Entry>::get(int idx) const
{
    // Checked against the entries read, not count_: with a count of 8 but no reload yet, every
    // index is refused.
    if (idx < 0 || idx >= static_cast<int>(entries_.size()))
        throw Error(QStringLiteral("there is no %1 entry %2 (the keyboard has %3)")
                        .arg(QLatin1String(DynamicTableTraits<Entry>::KIND))
                        .arg(idx)
                        .arg(entries_.size()));
    return entries_[static_cast<size_t>(idx)];
}

template <typename Entry>
void DynamicTable<Entry>::set(int idx, const Entry& entry)
{
    using Traits = DynamicTableTraits<Entry>;
    const KeycodeRegistry& keycodes = link_.registry();
    // get() comes first, so a bad index raises before anything is sent. An equal entry returns
    // here with no unlock, no write and no notification.
    if (same_entry(get(idx), entry, keycodes))
        return;
    // Serialized before the unlock, so a value that does not fit its field raises without asking
    // the user to unlock for a write that could not happen.
    const QByteArray record = entry.serialize(keycodes);
    if (entry.needs_unlock())
        link_.require_unlocked();
    const Reply reply(link_.send(
        Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, Traits::SET, static_cast<uint8_t>(idx)}.bytes(record),
        Traits::SET_RETRIES));
    // The firmware answers a write with the same status byte as a read; one
    // it did not take must not be shown as held.
    if (reply.u8(0) != 0) {
        throw Error(QStringLiteral("the keyboard refused %1 entry %2").arg(QLatin1String(Traits::KIND)).arg(idx));
    }
    // get() has already proved the index valid. The entry is kept as given, not read back from the
    // keyboard.
    entries_[static_cast<size_t>(idx)] = entry;
    link_.notifier().notify(Traits::NOTIFIES);
}

template <typename Entry>
nlohmann::ordered_json DynamicTable<Entry>::save() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Entry& entry : entries_)
        out.push_back(entry.save());
    return out;
}

template <typename Entry>
std::vector<Entry> DynamicTable<Entry>::parse(const nlohmann::ordered_json& data, int count)
{
    using Traits = DynamicTableTraits<Entry>;
    if (!data.is_array())
        throw Error(QStringLiteral("%1 in the layout file must be a list").arg(QLatin1String(Traits::SECTION)));
    // The shorter side wins: 40 elements for a count of 32 use 32, and 10 elements use 10.
    // Elements beyond that are not checked at all. A negative count is treated as 0.
    const int used = std::min(static_cast<int>(data.size()), std::max(count, 0));
    std::vector<Entry> parsed;
    for (int i = 0; i < used; ++i)
        parsed.push_back(Traits::parse(data[static_cast<size_t>(i)], i));
    return parsed;
}

template <typename Entry>
void DynamicTable<Entry>::restore(const nlohmann::ordered_json& data)
{
    // Parsing is all or nothing, but the writes are not: if set() fails at index 5, entries 0 to 4
    // stay written. Table entries beyond the end of a shorter list keep their values.
    const std::vector<Entry> parsed = parse(data, count_);
    for (size_t i = 0; i < parsed.size(); ++i)
        set(static_cast<int>(i), parsed[i]);
}

// The member bodies exist only in this file, and the header declares these instantiations extern.
// Another entry type needs a line here, one in the header and its own DynamicTableTraits.
template class DynamicTable<TapDanceEntry>;
template class DynamicTable<ComboEntry>;
template class DynamicTable<KeyOverrideEntry>;

} // namespace kelo
