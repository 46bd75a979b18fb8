#pragma once

#include <QString>

#include <stdexcept>

namespace kelo {

// Every failure the program raises carries a message text meant for the
// user; the error box shows "<type>: <message>". Subclasses name the type.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    explicit Error(const char* message);

    QString message() const { return QString::fromUtf8(what()); }

    // Name shown in the error box before the message.
    virtual const char* type_name() const { return "Error"; }
};

// An operating-system error from the HID layer (open, read or write failed).
class OsError : public Error {
public:
    using Error::Error;
    const char* type_name() const override { return "OSError"; }
};

} // namespace kelo
