#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// Key override entries.
class ProtocolKeyOverride : public virtual BaseProtocol {
public:
    virtual void reload_key_override();
};

} // namespace kelo
