#pragma once

#include <QObject>

#include <functional>

namespace kelo {

// Marks an event loop that runs inside an operation (a dialog's exec, the
// unlock dialog's wait, a pause between retries). While one runs, the
// operation further up the stack still holds its keyboard, so nothing may
// close or replace that keyboard's device: such work waits until no wait is
// left (when_idle).
//
//     NestedWait wait;      // before the loop
//     dialog.exec();
class NestedWait {
public:
    NestedWait();
    ~NestedWait();
    NestedWait(const NestedWait&) = delete;
    NestedWait& operator=(const NestedWait&) = delete;

    static bool active();
    // Runs `work` from the event loop once no wait is active, unless
    // `context` is gone by then. Each call runs its work once.
    static void when_idle(QObject* context, std::function<void()> work);
};

} // namespace kelo
