#pragma once

#include "core/util/error.h"

namespace kelo {

// The device behind a handle is gone for good (unplugged, or its simulator
// ended): no later write or read on this handle can succeed, so trying
// again only keeps the caller waiting. Handles throw it from write and read
// where they can tell; it is an OsError for everyone else.
class DeviceGoneError : public OsError {
public:
    using OsError::OsError;
};

// A request failed because its device is gone: the transport's usual
// message, told apart by its type so the keyboard knows it has left.
class DeviceLostError : public Error {
public:
    using Error::Error;
};

} // namespace kelo
