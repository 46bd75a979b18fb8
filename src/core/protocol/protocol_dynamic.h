#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// How many entries the keyboard's three dynamic tables (tap dance, combos,
// key overrides) have. 0 until read, and for keyboards whose extension is
// older than KELO_PROTOCOL_DYNAMIC or missing.
class ProtocolDynamic : public virtual BaseProtocol {
public:
    int tap_dance_count = 0;
    int combo_count = 0;
    int key_override_count = 0;

    // Reads the three counts with one request. Below KELO_PROTOCOL_DYNAMIC
    // nothing is sent: the counts become 0 and the three entry lists empty.
    virtual void reload_dynamic();
};

} // namespace kelo
