#pragma once

#include "core/util/error.h"

namespace kelo {

// The keyboard speaks a protocol version this program cannot drive. Its
// message, empty when nothing more is known, names the version the keyboard
// speaks and the highest one the program knows; the main window puts it in
// its own warning.
class ProtocolError : public Error {
public:
    explicit ProtocolError(const QString& detail = {}) : Error(detail) {}
    const char* type_name() const override { return "ProtocolError"; }

    // "Unsupported protocol version!" and the detail after `separator`.
    QString summary(const QString& separator) const
    {
        const QString text = QStringLiteral("Unsupported protocol version!");
        return message().isEmpty() ? text : text + separator + message();
    }
};

} // namespace kelo
