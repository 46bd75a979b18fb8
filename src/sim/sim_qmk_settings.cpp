#include "sim/sim_qmk_settings.h"

namespace kelo::sim {

std::vector<SimQmkSetting> default_qmk_settings()
{
    return {
        {1, 1, 0},    // grave escape overrides
        {2, 2, 50},   // combo term
        {3, 1, 0},    // auto shift options
        {4, 2, 175},  // auto shift timeout
        {5, 1, 5},    // one shot tap toggle
        {6, 2, 5000}, // one shot timeout
        {7, 2, 200},  // tapping term
        {8, 1, 0},    // tap-hold options
        {9, 2, 10},   // mouse keys: delay
        {10, 2, 16},  // interval
        {11, 2, 8},   // move delta
        {12, 2, 10},  // max speed
        {13, 2, 30},  // time to max
        {14, 2, 10},  // wheel delay
        {15, 2, 80},  // wheel interval
        {16, 2, 8},   // wheel max speed
        {17, 2, 40},  // wheel time to max
        {18, 2, 0},   // tap code delay
        {19, 2, 80},  // tap hold caps delay
        {20, 1, 5},   // tapping toggle
        {21, 4, 0},   // magic and host options
        {22, 2, 200}, // quick tap term
    };
}

SimQmkSettings::SimQmkSettings(const std::vector<SimQmkSetting>& settings)
{
    for (const SimQmkSetting& setting : settings)
        entries[setting.qsid] = Entry{setting.width, setting.default_value, setting.default_value};
}

void SimQmkSettings::reset()
{
    for (auto& [qsid, entry] : entries)
        entry.value = entry.default_value;
}

} // namespace kelo::sim
