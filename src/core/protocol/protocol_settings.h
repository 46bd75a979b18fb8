#pragma once

#include "core/protocol/base_protocol.h"

namespace kelo {

// The keyboard's QMK settings. Until they are read there are none.
class ProtocolSettings : public virtual BaseProtocol {
public:
    virtual void reload_settings();
};

} // namespace kelo
