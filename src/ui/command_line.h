#pragma once

#include <optional>
#include <string>

namespace kelo {

// The first argument of the window program's command line that neither the program nor Qt takes, if any. Qt's own
// options (-platform, -style, -display, ...) stay allowed, with one dash or two and with their values, as Qt
// reads them when the application is made.
std::optional<std::string> first_unknown_argument(int argc, const char* const* argv);

} // namespace kelo
