#pragma once

// What the simulated device's wait before each report really takes on this
// machine. Ratios are taken against this, not against a plain sleep: a sleep
// oversleeps by the kernel's wake-up delay, which the simulator's own wait
// does not, so dividing by a sleep would read the host's cost as below zero.

#include "sim/device_latency.h"

#include <chrono>

namespace kelo::bench {

// The mean wall time of one wait of `ms` milliseconds, as the simulator
// takes it before each report.
inline double mean_device_wait_ms(int ms)
{
    constexpr int WAITS = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < WAITS; ++i)
        sim::wait_device_latency(ms);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / WAITS;
}

} // namespace kelo::bench
