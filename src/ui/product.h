#pragma once

namespace kelo {

// The product's web presence: the organisation domain of the application and
// the pages the program links to.
inline constexpr char PRODUCT_DOMAIN[] = "kelo.app";
inline constexpr char PRODUCT_WEBSITE[] = "https://kelo.app/";
inline constexpr char DOWNLOAD_PAGE[] = "https://kelo.app/download";
// Describes installing resources/udev/ (README section "Linux: udev rule").
inline constexpr char UDEV_MANUAL_PAGE[] = "https://kelo.app/manual/udev";

} // namespace kelo
