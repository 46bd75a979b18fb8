#pragma once

#include "core/protocol/dynamic_table.h"
#include "core/protocol/keyboard_link.h"

namespace kelo {

// The keyboard's three dynamic tables (tap dance, combos, key overrides) and
// the one request that tells how many entries each has.
class ProtocolDynamic {
public:
    explicit ProtocolDynamic(KeyboardLink& link) : link_(link), tap_dance_(link), combo_(link), key_override_(link) {}

    const ProtocolTapDance& tap_dance() const { return tap_dance_; }
    const ProtocolCombo& combo() const { return combo_; }
    const ProtocolKeyOverride& key_override() const { return key_override_; }
    ProtocolTapDance& tap_dance() { return tap_dance_; }
    ProtocolCombo& combo() { return combo_; }
    ProtocolKeyOverride& key_override() { return key_override_; }

    // Reads the three counts with one request. Below KELO_PROTOCOL_DYNAMIC
    // nothing is sent: the counts become 0 and the three entry lists empty.
    void reload_dynamic();

private:
    KeyboardLink& link_;
    ProtocolTapDance tap_dance_;
    ProtocolCombo combo_;
    ProtocolKeyOverride key_override_;
};

} // namespace kelo
