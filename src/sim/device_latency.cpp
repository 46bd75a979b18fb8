#include "sim/device_latency.h"

#include <chrono>
#include <thread>

namespace kelo::sim {

void wait_device_latency(int latency_ms)
{
    if (latency_ms <= 0)
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(latency_ms);
    // Longer than a usual wake-up delay, short enough to cost little.
    constexpr auto WAKE_MARGIN = std::chrono::microseconds(150);
    std::this_thread::sleep_until(deadline - WAKE_MARGIN);
    while (Clock::now() < deadline)
        std::this_thread::yield();
}

} // namespace kelo::sim
