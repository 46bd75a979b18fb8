/*
 * Keeps one process-wide set of device waits behind a mutex; readers get a copy, so a change does
 * not affect a wait already using its own copy.
 */
#include "core/devices/device_timing.h"

#include <QMutex>
#include <QMutexLocker>

namespace kelo {

namespace {

QMutex& timing_mutex()
{
    static QMutex mutex;
    return mutex;
}

DeviceTiming& timing_storage()
{
    static DeviceTiming timing;
    return timing;
}

} // namespace

DeviceTiming device_timing()
{
    QMutexLocker locker(&timing_mutex());
    return timing_storage();
}

void set_device_timing(DeviceTiming timing)
{
    QMutexLocker locker(&timing_mutex());
    timing_storage() = std::move(timing);
}

ScopedDeviceTiming::ScopedDeviceTiming(DeviceTiming timing) : previous_(device_timing())
{
    set_device_timing(std::move(timing));
}

// Scopes must end in reverse order of creation, since each puts back what it found.
ScopedDeviceTiming::~ScopedDeviceTiming()
{
    set_device_timing(std::move(previous_));
}

} // namespace kelo
