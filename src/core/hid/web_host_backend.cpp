/*
 * Presents the single device behind a host channel as a HID backend. The process-wide channel is
 * set and fetched under a mutex, while each backend and handle shares ownership of the channel it
 * was built with, so a later set_host_channel does not redirect them. Enumerating exchanges a
 * request with the keyboard through hid_send before it returns.
 */
#include "core/hid/web_host_backend.h"

#include "core/hid/descriptor_json.h"
#include "core/hid/serial_markers.h"
#include "core/hid/transport.h"
#include "core/util/error.h"

#include <cstdio>
#include <mutex>

namespace kelo {

namespace {

// Attempts for the keyboard-id query made while enumerating.
constexpr int ENUMERATION_RETRIES = 20;

// Not an InputQueue, so hid_send finds no queued reports to drop before it writes.
class WebHostHandle : public HidHandle {
public:
    explicit WebHostHandle(std::shared_ptr<HostChannel> channel) : channel_(std::move(channel)) {}

    void open_path(const QByteArray& path) override
    {
        // The host has opened the device already.
        std::fprintf(stdout, "opening %s...\n", path.constData());
        std::fflush(stdout);
    }

    int write(const QByteArray& data) override { return channel_->write_device(data); }

    // The host has no notion of a length or a time-out.
    QByteArray read(int, int) override { return channel_->read_device(); }

    void close() override {}

private:
    std::shared_ptr<HostChannel> channel_;
};

std::mutex channel_mutex;

std::shared_ptr<HostChannel>& installed_channel()
{
    static std::shared_ptr<HostChannel> channel;
    return channel;
}

} // namespace

std::shared_ptr<HostChannel> host_channel()
{
    std::lock_guard lock(channel_mutex);
    return installed_channel();
}

void set_host_channel(std::shared_ptr<HostChannel> channel)
{
    std::lock_guard lock(channel_mutex);
    installed_channel() = std::move(channel);
}

WebHostBackend::WebHostBackend(std::shared_ptr<HostChannel> channel) : channel_(std::move(channel))
{
    if (!channel_)
        throw Error("no web host channel installed");
}

std::vector<HidDescriptor> WebHostBackend::enumerate()
{
    HidDescriptor desc = parse_hid_descriptor_json(channel_->get_device_desc());

    WebHostHandle handle(channel_);
    // Throws when every attempt fails; with the default timing, 20 attempts include 19 pauses of
    // 500 ms, 9.5 s in total.
    const QByteArray reply = hid_send(handle, QByteArray("\xFE\x00", 2), ENUMERATION_RETRIES);
    // The id is bytes 4 to 11; all zeros, or a reply too short to reach them, counts as none.
    const QByteArray id = reply.mid(4, 8);
    bool has_id = false;
    for (char byte : id)
        has_id = has_id || byte != 0;
    if (has_id)
        desc.serial_number = QString::fromLatin1(KELO_SERIAL_NUMBER_MAGIC);
    return {desc};
}

std::unique_ptr<HidHandle> WebHostBackend::device()
{
    return std::make_unique<WebHostHandle>(channel_);
}

} // namespace kelo
