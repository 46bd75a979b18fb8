#pragma once

#include "core/hid/host_channel.h"
#include "sim/sim_keyboard.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kelo::sim {

// A web host channel backed by an in-process simulated keyboard: what the
// host page would do, for tests of the web build's code paths. It records the
// calls the program makes to tell the host about start-up and unlocking.
//
//     auto channel = std::make_shared<SimHostChannel>(keyboard);
//     kelo::set_hid_backend(std::make_shared<kelo::WebHostBackend>(channel));
class SimHostChannel : public HostChannel {
public:
    struct UnlockStart {
        QByteArray png;
        int width = 0;
        int height = 0;
    };

    explicit SimHostChannel(std::shared_ptr<SimKeyboard> keyboard);

    void notify_ready() override;
    QByteArray get_device_desc() override;
    int write_device(const QByteArray& report) override;
    QByteArray read_device() override;
    void unlock_start(const QByteArray& png, int width, int height) override;
    void unlock_status(int counter) override;
    void unlock_done() override;

    SimKeyboard& keyboard() { return *keyboard_; }
    int ready_count() const;
    std::vector<UnlockStart> unlock_starts() const;
    std::vector<int> unlock_statuses() const;
    int unlock_done_count() const;

private:
    std::shared_ptr<SimKeyboard> keyboard_;
    mutable std::mutex mutex_;
    std::deque<QByteArray> replies_;
    int ready_ = 0;
    std::vector<UnlockStart> starts_;
    std::vector<int> statuses_;
    int done_ = 0;
};

} // namespace kelo::sim
