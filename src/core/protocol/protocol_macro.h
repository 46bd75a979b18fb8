#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// Macro count, buffer size and buffer (the fields live in BaseProtocol).
// Until the macro buffer is read, both steps leave the fields empty.
class ProtocolMacro : public virtual BaseProtocol {
public:
    // Macro count and buffer size; runs before the keycode registry is built.
    virtual void reload_macros_early();
    // The macro buffer.
    virtual void reload_macros_late();
};

} // namespace kelo
