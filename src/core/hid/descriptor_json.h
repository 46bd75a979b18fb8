#pragma once

#include "core/hid/hid_backend.h"

#include <QByteArray>

namespace kelo {

// A HID descriptor from its JSON form (an object with `path`, `vendor_id`,
// `product_id`, `serial_number`, `manufacturer_string`, `product_string`,
// `usage_page`, `usage`), as the virtual device folders and the web host
// write it. The numbers are required; the texts may be absent or null.
// Throws Error naming what is wrong.
HidDescriptor parse_hid_descriptor_json(const QByteArray& json);

// The JSON form of a descriptor, the inverse of parse_hid_descriptor_json.
QByteArray hid_descriptor_to_json(const HidDescriptor& desc);

} // namespace kelo
