/*
 * Passes reports straight to one simulated keyboard and queues its replies until the program
 * fetches them, while counting or storing the start-up and unlock notices for tests to inspect.
 * The channel's mutex guards the queue and the records, and the getters return copies taken under
 * it.
 */
#include "sim/sim_host_channel.h"

#include "core/hid/descriptor_json.h"
#include "sim/device_latency.h"

namespace kelo::sim {

SimHostChannel::SimHostChannel(std::shared_ptr<SimKeyboard> keyboard) : keyboard_(std::move(keyboard))
{
}

void SimHostChannel::notify_ready()
{
    std::lock_guard lock(mutex_);
    ++ready_;
}

QByteArray SimHostChannel::get_device_desc()
{
    return hid_descriptor_to_json(keyboard_->descriptor());
}

int SimHostChannel::write_device(const QByteArray& report)
{
    if (!keyboard_->present())
        return -1;
    // Both the wait and the keyboard's work are done before the channel is locked, so other
    // threads can fetch replies and read the records meanwhile.
    wait_device_latency(keyboard_->current_faults().latency_ms);
    const std::optional<QByteArray> reply = keyboard_->receive(report);
    std::lock_guard lock(mutex_);
    // A report without an answer queues nothing, yet still counts as fully written.
    if (reply)
        replies_.push_back(*reply);
    return report.size();
}

QByteArray SimHostChannel::read_device()
{
    std::lock_guard lock(mutex_);
    // Does not wait: an empty array means that no reply is there yet.
    if (replies_.empty())
        return {};
    QByteArray reply = replies_.front();
    replies_.pop_front();
    return reply;
}

void SimHostChannel::unlock_start(const QByteArray& png, int width, int height)
{
    std::lock_guard lock(mutex_);
    starts_.push_back({png, width, height});
}

void SimHostChannel::unlock_status(int counter)
{
    std::lock_guard lock(mutex_);
    statuses_.push_back(counter);
}

void SimHostChannel::unlock_done()
{
    std::lock_guard lock(mutex_);
    ++done_;
}

int SimHostChannel::ready_count() const
{
    std::lock_guard lock(mutex_);
    return ready_;
}

std::vector<SimHostChannel::UnlockStart> SimHostChannel::unlock_starts() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

std::vector<int> SimHostChannel::unlock_statuses() const
{
    std::lock_guard lock(mutex_);
    return statuses_;
}

int SimHostChannel::unlock_done_count() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

} // namespace kelo::sim
