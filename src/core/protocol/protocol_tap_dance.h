#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// Tap dance entries.
class ProtocolTapDance : public virtual BaseProtocol {
public:
    virtual void reload_tap_dance();
};

} // namespace kelo
