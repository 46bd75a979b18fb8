#include "sim/device_latency.h"

#include <chrono>

#include <gtest/gtest.h>

namespace {

// The device must never answer before its latency is over, however the wait
// is split between sleeping and watching the clock.
TEST(DeviceLatency, NeverEndsBeforeTheLatency)
{
    for (const int ms : {1, 2, 5}) {
        const auto start = std::chrono::steady_clock::now();
        kelo::sim::wait_device_latency(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

} // namespace
