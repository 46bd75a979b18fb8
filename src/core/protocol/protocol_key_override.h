#pragma once

#include "core/protocol/base_protocol.h"
#include "core/protocol/dynamic_entries.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace kelo {

// The key override table.
class ProtocolKeyOverride : public virtual BaseProtocol {
public:
    // One entry per index, 0 ... key_override_count - 1.
    std::vector<KeyOverrideEntry> key_override_entries;

    // Reads every entry; a status other than success ends the reload with an
    // error and leaves the list empty.
    virtual void reload_key_override();

    // The held entry; raises an error for an index the table does not have.
    const KeyOverrideEntry& key_override_get(int idx) const;
    // Sends the entry when its record differs from the held one's, after the
    // unlock when its replacement is the reset keycode. The write gets a
    // single attempt: a lost reply fails at once.
    virtual void key_override_set(int idx, const KeyOverrideEntry& entry);

    nlohmann::ordered_json save_key_override() const;
    // Each element becomes a fresh KeyOverrideEntry through restore() first.
    void restore_key_override(const nlohmann::ordered_json& data);
};

} // namespace kelo
