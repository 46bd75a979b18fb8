#pragma once

#include "core/devices/autorefresh_thread.h"

namespace kelo {

// The web build has one device, handed over by the host page: nothing to
// poll, so no thread runs. Refreshes happen only on request.
class AutorefreshThreadWeb : public AutorefreshThread {
public:
    using AutorefreshThread::AutorefreshThread;
    void start() override {}
};

} // namespace kelo
