#pragma once

#include "core/util/error.h"

namespace kelo {

// The keyboard speaks a protocol version this program cannot drive. It carries
// no message: the main window answers it with its own warning.
class ProtocolError : public Error {
public:
    ProtocolError() : Error("") {}
    const char* type_name() const override { return "ProtocolError"; }
};

} // namespace kelo
