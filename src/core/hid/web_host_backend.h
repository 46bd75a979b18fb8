#pragma once

#include "core/hid/hid_backend.h"
#include "core/hid/host_channel.h"

namespace kelo {

// The HID seam over the web host channel: the one device the host opened.
class WebHostBackend : public HidBackend {
public:
    explicit WebHostBackend(std::shared_ptr<HostChannel> channel);

    // The host's descriptor. The host cannot see the product's serial marker,
    // so the keyboard is asked for its id first and, when it has one, the
    // serial number becomes the keyboard marker.
    std::vector<HidDescriptor> enumerate() override;
    std::unique_ptr<HidHandle> device() override;

private:
    std::shared_ptr<HostChannel> channel_;
};

} // namespace kelo
