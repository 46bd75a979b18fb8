#pragma once

#include <QByteArray>

#include <memory>

namespace kelo {

// The web build's host module: the page has already opened exactly one
// keyboard and hands the program its descriptor and its reports. How the host
// does that is its own affair; these operations are all the program uses.
class HostChannel {
public:
    virtual ~HostChannel() = default;

    // Start-up is complete (once, shortly after the main window is built).
    virtual void notify_ready() = 0;
    // JSON text of one object with the descriptor members.
    virtual QByteArray get_device_desc() = 0;
    // One output report (report id 0 and the 32-byte message); the number of
    // bytes written.
    virtual int write_device(const QByteArray& report) = 0;
    // The next input report; empty when none came.
    virtual QByteArray read_device() = 0;
    // The unlock procedure started: a PNG picture of the keys to hold.
    virtual void unlock_start(const QByteArray& png, int width, int height) = 0;
    // Remaining unlock counter after a poll.
    virtual void unlock_status(int counter) = 0;
    // The keyboard reported itself unlocked.
    virtual void unlock_done() = 0;
};

// The host channel of this process: installed by the web build's start-up
// (and by tests); null elsewhere.
std::shared_ptr<HostChannel> host_channel();
void set_host_channel(std::shared_ptr<HostChannel> channel);

} // namespace kelo
