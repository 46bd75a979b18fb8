/*
 * Picks the key source when the program is compiled, so that callers know only the interface; on
 * other platforms they must be ready for null.
 */
#include "ui/macro_recorder/key_event_source.h"

#if defined(Q_OS_LINUX)
#include "ui/macro_recorder/linux_recorder_source.h"
#elif defined(Q_OS_WIN)
#include "ui/macro_recorder/windows_recorder_source.h"
#endif

namespace kelo {

std::unique_ptr<KeyEventSource> platform_key_event_source()
{
#if defined(Q_OS_LINUX)
    return std::make_unique<LinuxKeyEventSource>();
#elif defined(Q_OS_WIN)
    return std::make_unique<WindowsKeyEventSource>();
#else
    return nullptr;
#endif
}

} // namespace kelo
