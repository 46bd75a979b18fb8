#pragma once

#include "ui/macro_recorder/key_event_source.h"

namespace kelo {

// Recording on Windows: a low-level keyboard hook of this process reports every key of the system. Windows calls
// the hook on the thread that installed it (here the user-interface thread) while its event loop runs; the hook
// only reports and lets every key through.
class WindowsKeyEventSource : public KeyEventSource {
    Q_OBJECT
public:
    ~WindowsKeyEventSource() override;

    void start() override;
    void stop() override;

    // The recorder name of a Windows virtual-key code, or "unknown".
    static const char* key_name(unsigned int virtual_key);

private:
    void* hook_ = nullptr;
};

} // namespace kelo
