#pragma once

#include "core/devices/device_list.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace kelo {

// Turns the HID interfaces present into the devices a user can select, in
// enumeration order, with the dummy keyboard last when both sideload ids are
// 0. For each interface the first matching rule decides:
//   1. vendor and product id equal the sideload ids: a sideloaded keyboard;
//   2. the serial number carries the keyboard marker: a product keyboard;
//   3. the serial number carries the bootloader marker: a bootloader;
//   4. the VIA identifier is a key of the collection's "definitions": a
//      VIA keyboard.
// Keyboards must pass the raw HID test; bootloaders need not. A keyboard
// whose raw HID interface cannot be opened is added to `blocked` when given.
// Unless `quiet`, every match and every refused raw HID interface is logged.
DeviceList find_kelo_devices(const nlohmann::ordered_json& via_stack_json, std::optional<int> sideload_vid,
                             std::optional<int> sideload_pid, bool quiet, BlockedList* blocked = nullptr);

} // namespace kelo
