/*
 * Registers the extension handlers that run the unlock countdown, all of them working on the
 * SimState they are handed. A start loads the counter, and later polls lower it and report
 * progress. A poll with no countdown under way only reports, and locking cancels a countdown as
 * well.
 */
#include "sim/feature_groups.h"

#include "core/hid/transport.h"

namespace kelo::sim {

namespace {

constexpr uint8_t GET_UNLOCK_STATUS = 0x05;
constexpr uint8_t UNLOCK_START = 0x06;
constexpr uint8_t UNLOCK_POLL = 0x07;
constexpr uint8_t LOCK = 0x08;
constexpr int KEY_SLOTS = 15;
constexpr uint8_t NO_KEY = 0xFF;

} // namespace

// The presence check: status with the keys to hold, start, poll (the counter
// falls by one per poll while every named key is held, and the keyboard
// unlocks when it reaches zero) and lock.
void install_unlock_commands(CommandTable& table)
{
    table.add_extension(GET_UNLOCK_STATUS, [](SimState& state, const QByteArray&, QByteArray& reply) {
        reply[0] = state.unlocked ? 1 : 0;
        reply[1] = state.unlock_in_progress ? 1 : 0;
        // Slots beyond the stored keys are filled with 0xFF pairs, so the layout stays fixed; the
        // last slot, i = 14, lands in bytes 30 and 31.
        for (int i = 0; i < KEY_SLOTS; ++i) {
            const bool used = i < static_cast<int>(state.unlock_keys.size());
            reply[2 + 2 * i] = static_cast<char>(used ? state.unlock_keys[static_cast<size_t>(i)].first : NO_KEY);
            reply[3 + 2 * i] = static_cast<char>(used ? state.unlock_keys[static_cast<size_t>(i)].second : NO_KEY);
        }
        return true;
    });
    table.add_extension(UNLOCK_START, [](SimState& state, const QByteArray&, QByteArray&) {
        // A keyboard that is already unlocked stays so while a new countdown runs.
        state.unlock_in_progress = true;
        state.unlock_counter = state.unlock_counter_start;
        return true;
    });
    table.add_extension(UNLOCK_POLL, [](SimState& state, const QByteArray&, QByteArray& reply) {
        // Letting go of a key pauses the countdown without resetting it. Started at 50, the 50th
        // poll with the keys held unlocks.
        if (state.unlock_in_progress && state.unlock_keys_held()) {
            // A start value of 0 unlocks on the first such poll instead of going negative.
            if (state.unlock_counter > 0)
                --state.unlock_counter;
            if (state.unlock_counter == 0) {
                state.unlocked = true;
                state.unlock_in_progress = false;
            }
        }
        reply[0] = state.unlocked ? 1 : 0;
        reply[1] = state.unlock_in_progress ? 1 : 0;
        reply[2] = static_cast<char>(state.unlock_counter);
        return true;
    });
    table.add_extension(LOCK, [](SimState& state, const QByteArray&, QByteArray&) {
        state.unlocked = false;
        state.unlock_in_progress = false;
        return true;
    });
}

} // namespace kelo::sim
