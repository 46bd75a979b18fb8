#pragma once

#include <functional>

namespace kelo {

// Waits used when opening device entries and reading their identifiers. The
// production values are the defaults; tests shorten them, or replace `pause`
// to record the pauses instead of taking them.
struct DeviceTiming {
    // Pause after every failed attempt to open a device.
    int open_retry_pause_ms = 1000;
    // How long an identifier query waits for its reply.
    int uid_read_timeout_ms = 500;
    // Carries out a pause of the given length; empty means sleeping the
    // calling thread.
    std::function<void(int ms)> pause;
};

// Attempts `open` makes before giving up.
inline constexpr int OPEN_ATTEMPTS = 10;

DeviceTiming device_timing();
void set_device_timing(DeviceTiming timing);

// Restores the previous timing when it goes out of scope.
class ScopedDeviceTiming {
public:
    explicit ScopedDeviceTiming(DeviceTiming timing);
    ~ScopedDeviceTiming();
    ScopedDeviceTiming(const ScopedDeviceTiming&) = delete;
    ScopedDeviceTiming& operator=(const ScopedDeviceTiming&) = delete;

private:
    DeviceTiming previous_;
};

} // namespace kelo
