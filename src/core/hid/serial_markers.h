#pragma once

namespace kelo {

// Serial-number markers: a keyboard running the product's firmware
// extension, and a device running the product's bootloader.
inline constexpr char KELO_SERIAL_NUMBER_MAGIC[] = "kelo:f64c2b3c";
inline constexpr char KEBL_SERIAL_NUMBER_MAGIC[] = "kebl:d4f8159c";

} // namespace kelo
