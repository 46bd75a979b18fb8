#pragma once

#include "core/protocol/base_protocol.h"
#include "core/protocol/dynamic_entries.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace kelo {

// The tap dance table: one entry per TD(n) keycode.
class ProtocolTapDance : public virtual BaseProtocol {
public:
    // One entry per index, 0 ... tap_dance_count - 1.
    std::vector<TapDanceEntry> tap_dance_entries;

    // Reads every entry; a keyboard answering a status other than success
    // for one of them ends the reload with an error and leaves the list
    // empty.
    virtual void reload_tap_dance();

    // The held entry; raises an error for an index the table does not have.
    const TapDanceEntry& tap_dance_get(int idx) const;
    // Sends the entry when it differs from the held one, after the unlock
    // when any of its four keycodes is the reset keycode.
    virtual void tap_dance_set(int idx, const TapDanceEntry& entry);

    // Layout-file forms: every entry in index order, and the restore of the
    // first tap_dance_count elements through tap_dance_set.
    nlohmann::ordered_json save_tap_dance() const;
    void restore_tap_dance(const nlohmann::ordered_json& data);
};

} // namespace kelo
