#pragma once

#include "core/protocol/unlocker.h"
#include "sim/sim_keyboard.h"

#include <functional>
#include <utility>

namespace kelo::test {

// The unlock as a person at the keyboard does it: hold the keys the keyboard
// names until it reports itself unlocked. Counts how often it was needed;
// `on_start` runs first, while the write that asked for the unlock waits.
class HoldKeysForm : public UnlockForm {
public:
    explicit HoldKeysForm(sim::SimKeyboard& keyboard, std::function<void()> on_start = {})
        : keyboard_(keyboard), on_start_(std::move(on_start))
    {
    }

    int run(UnlockSession& session) override
    {
        ++runs;
        if (on_start_)
            on_start_();
        session.start();
        {
            auto lock = keyboard_.lock();
            for (const auto& [row, col] : session.keys())
                keyboard_.state().pressed.insert({row, col});
        }
        for (int poll = 0; poll < 1000; ++poll)
            if (session.poll())
                return 1;
        return 0;
    }

    int runs = 0;

private:
    sim::SimKeyboard& keyboard_;
    std::function<void()> on_start_;
};

} // namespace kelo::test
