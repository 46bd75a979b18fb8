#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// Counts of the dynamic entries (tap dance, combos, key overrides); 0 until
// read, and for keyboards whose extension is too old to have them.
class ProtocolDynamic : public virtual BaseProtocol {
public:
    int tap_dance_count = 0;
    int combo_count = 0;
    int key_override_count = 0;

    virtual void reload_dynamic();
};

} // namespace kelo
