#pragma once

namespace kelo::sim {

// Holds the calling thread for a simulated device's answering time. A plain
// sleep runs late by the kernel's wake-up delay (tens of microseconds, more
// under load), which over a long exchange would be counted as the host
// program's time: most of the wait is slept and the last part waited out
// on the clock, so that the device takes what its latency says.
void wait_device_latency(int latency_ms);

} // namespace kelo::sim
