#pragma once

#include "core/protocol/base_protocol.h"
#include "core/protocol/dynamic_entries.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace kelo {

// The combo table: keys pressed together that produce an output key.
class ProtocolCombo : public virtual BaseProtocol {
public:
    // One entry per index, 0 ... combo_count - 1.
    std::vector<ComboEntry> combo_entries;

    // Reads every entry; a status other than success ends the reload with an
    // error and leaves the list empty.
    virtual void reload_combo();

    // The held entry; raises an error for an index the table does not have.
    const ComboEntry& combo_get(int idx) const;
    // Sends the entry when it differs from the held one, after the unlock
    // when its output is the reset keycode (a reset key among the inputs is
    // only a key to press).
    virtual void combo_set(int idx, const ComboEntry& entry);

    nlohmann::ordered_json save_combo() const;
    void restore_combo(const nlohmann::ordered_json& data);
};

} // namespace kelo
