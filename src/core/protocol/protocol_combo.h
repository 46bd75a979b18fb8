#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// Combo entries.
class ProtocolCombo : public virtual BaseProtocol {
public:
    virtual void reload_combo();
};

} // namespace kelo
