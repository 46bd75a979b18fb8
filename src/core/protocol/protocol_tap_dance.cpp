/*
 * Holds the tap dance table and hands each operation to the shared dynamic_table helpers,
 * supplying this table's commands, entry type and count.
 */
#include "core/protocol/protocol_tap_dance.h"

#include "core/protocol/dynamic_table.h"

namespace kelo {

void ProtocolTapDance::reload_tap_dance()
{
    // Cleared before the read because a throw skips the assignment, which would otherwise leave
    // the old entries in place.
    tap_dance_entries.clear();
    tap_dance_entries =
        dynamic_table::read<TapDanceEntry>(*this, DYNAMIC_KELO_TAP_DANCE_GET, keyboard().tap_dance_count);
    notifier().notify(KeyboardSection::TapDance);
}

const TapDanceEntry& ProtocolTapDance::tap_dance_get(int idx) const
{
    return dynamic_table::held(tap_dance_entries, idx, dynamic_table::TAP_DANCE);
}

void ProtocolTapDance::tap_dance_set(int idx, const TapDanceEntry& entry)
{
    dynamic_table::write(*this, tap_dance_entries, idx, entry, DYNAMIC_KELO_TAP_DANCE_SET, dynamic_table::TAP_DANCE);
}

nlohmann::ordered_json ProtocolTapDance::save_tap_dance() const
{
    return dynamic_table::save(tap_dance_entries);
}

void ProtocolTapDance::restore_tap_dance(const nlohmann::ordered_json& data)
{
    // The call is virtual, so an override of tap_dance_set also receives the restored entries.
    dynamic_table::restore(data, "tap_dance", keyboard().tap_dance_count, TapDanceEntry::restore,
                           [this](int idx, const TapDanceEntry& entry) { tap_dance_set(idx, entry); });
}

} // namespace kelo
