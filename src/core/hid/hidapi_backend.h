#pragma once

#include "core/hid/hid_backend.h"

namespace kelo {

// Real HID devices through hidapi (its hidraw backend on Linux).
class HidapiBackend : public HidBackend {
public:
    HidapiBackend();
    std::vector<HidDescriptor> enumerate() override;
    std::unique_ptr<HidHandle> device() override;
};

} // namespace kelo
