#pragma once

#include <QtGlobal>

#if defined(Q_OS_WIN)

#include "core/devices/autorefresh_thread.h"

namespace kelo {

// On Windows discovery runs only after the system reported a USB device
// arriving or leaving, at most once a second: a message-only window receives
// the device-change notifications on the refresh thread.
class AutorefreshThreadWin : public AutorefreshThread {
public:
    using AutorefreshThread::AutorefreshThread;

protected:
    void body() override;
};

} // namespace kelo

#endif
