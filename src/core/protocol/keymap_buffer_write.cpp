#include "core/protocol/keymap_buffer_write.h"

#include "core/protocol/constants.h"

#include <algorithm>
#include <utility>

namespace kelo {

namespace {

constexpr int ENTRY_BYTES = 2;
constexpr int ENTRIES_PER_WRITE = BUFFER_FETCH_CHUNK / ENTRY_BYTES;

int writes_for(int entries)
{
    return (entries + ENTRIES_PER_WRITE - 1) / ENTRIES_PER_WRITE;
}

// A run of consecutive entries, each with the value to write.
struct Run {
    int first = 0;
    std::vector<uint16_t> values;

    int end() const { return first + static_cast<int>(values.size()); }
};

// Whether every entry from `from` up to `to` (exclusive) may be carried.
bool all_bridgeable(const std::map<int, uint16_t>& bridgeable, int from, int to)
{
    for (int index = from; index < to; ++index) {
        if (!bridgeable.count(index))
            return false;
    }
    return true;
}

} // namespace

std::vector<KeymapBufferWrite> plan_keymap_buffer_writes(const std::map<int, uint16_t>& changes,
                                                         const std::map<int, uint16_t>& bridgeable)
{
    std::vector<Run> runs;
    for (const auto& [index, value] : changes) {
        if (!runs.empty()) {
            Run& run = runs.back();
            const int gap = index - run.end();
            const int joined = static_cast<int>(run.values.size()) + gap + 1;
            // Carrying unchanged entries pays only when it saves the write
            // a run of its own would start; on a tie the new run is kept, as
            // it writes fewer bytes and starts its reports afresh.
            const bool free_ride = writes_for(joined) == writes_for(static_cast<int>(run.values.size()));
            if ((gap == 0 || free_ride) && all_bridgeable(bridgeable, run.end(), index)) {
                for (int between = run.end(); between < index; ++between)
                    run.values.push_back(bridgeable.at(between));
                run.values.push_back(value);
                continue;
            }
        }
        runs.push_back(Run{index, {value}});
    }

    std::vector<KeymapBufferWrite> writes;
    for (const Run& run : runs) {
        for (size_t start = 0; start < run.values.size(); start += ENTRIES_PER_WRITE) {
            KeymapBufferWrite write;
            write.offset = (run.first + static_cast<int>(start)) * ENTRY_BYTES;
            const size_t stop = std::min(run.values.size(), start + ENTRIES_PER_WRITE);
            for (size_t i = start; i < stop; ++i) {
                const uint16_t value = run.values[i];
                write.data.append(static_cast<char>(value >> 8));
                write.data.append(static_cast<char>(value & 0xFF));
                if (changes.count(run.first + static_cast<int>(i)))
                    ++write.changed;
            }
            writes.push_back(std::move(write));
        }
    }
    return writes;
}

} // namespace kelo
