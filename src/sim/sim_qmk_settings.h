#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace kelo::sim {

// One QMK setting the simulated firmware has: its id, the width of its value
// in bytes (1 to 4) and the value it starts from and resets to.
struct SimQmkSetting {
    uint16_t qsid = 0;
    int width = 1;
    uint32_t default_value = 0;
};

// The settings a firmware built with the usual features has: the public
// setting ids with their widths and QMK's default values.
std::vector<SimQmkSetting> default_qmk_settings();

// How the firmware's settings listing misbehaves, for tests of the client's
// guards.
enum class SimQmkQueryFault {
    None,
    // Every query is answered from the lowest id, whatever it asks after.
    IgnoresCursor,
    // Each reply names only the id right after the one asked after, sixteen
    // times, so the listing advances by one id per query.
    CreepsByOne,
};

// The firmware's QMK settings.
struct SimQmkSettings {
    struct Entry {
        int width = 1;
        uint32_t value = 0;
        uint32_t default_value = 0;
    };
    // The settings the firmware has, by id; the listing reports them in
    // increasing order. Values keep only the bytes of their width.
    std::map<uint16_t, Entry> entries;
    // Ids whose read answers a non-zero status although they are listed.
    std::set<uint16_t> failing_reads;
    SimQmkQueryFault query_fault = SimQmkQueryFault::None;

    explicit SimQmkSettings(const std::vector<SimQmkSetting>& settings = {});

    // Every value back to its default, as the reset command does.
    void reset();
};

} // namespace kelo::sim
