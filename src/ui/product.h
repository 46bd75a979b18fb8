#pragma once

namespace kelo {

// The product's web presence: the organisation domain of the application and
// the pages the program links to.
inline constexpr char PRODUCT_DOMAIN[] = "kelo.app";
// The desktop entry (app.kelo.Kelo.desktop) and the icon installed with it share this name, and desktop shells
// match a window to its entry by it: the Wayland app id and, under X11, the entry's StartupWMClass.
inline constexpr char DESKTOP_APP_ID[] = "app.kelo.Kelo";
inline constexpr char PRODUCT_WEBSITE[] = "https://kelo.app/";
inline constexpr char DOWNLOAD_PAGE[] = "https://kelo.app/download";
// Describes installing resources/udev/ (README section "Linux: udev rule").
// Where "Download VIA definitions" fetches the collection of VIA keyboard
// definitions the project publishes, unless the setting "via_definitions_url"
// names another address.
inline constexpr char VIA_STACK_URL[] = "https://kelo.app/via/via_keyboard_stack.json";
// Where "Report a problem..." sends the user, unless the setting "report_problem_url" names another address.
inline constexpr char REPORT_PROBLEM_PAGE[] = "https://kelo.app/report";
inline constexpr char UDEV_MANUAL_PAGE[] = "https://kelo.app/manual/udev";

} // namespace kelo
