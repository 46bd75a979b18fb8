#pragma once

#include <QByteArray>

namespace kelo {

// Implemented by handles that keep their own queue of input reports (hidraw,
// the virtual folder contract, the in-process simulator), beside HidHandle:
// the transport takes away what arrived before it asked, which cannot be the
// answer to its request.
class InputQueue {
public:
    virtual ~InputQueue() = default;
    // The next input report that has already arrived, at most `length`
    // bytes, without waiting; empty when none is queued.
    virtual QByteArray read_pending(int length) = 0;
};

} // namespace kelo
