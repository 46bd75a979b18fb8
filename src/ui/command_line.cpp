/*
 * Finds the first command line argument that neither the program nor Qt understands. Each argument
 * is stripped of its dashes and of any "=value", then looked up in the tables of Qt options; the
 * program's own options are compared whole, dashes included.
 */
#include "ui/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kelo {

namespace {

// Options the window program itself takes, each alone on its command line.
constexpr std::array<std::string_view, 4> OWN_OPTIONS = {"--help", "-h", "--version", "--linux-recorder"};

// Qt's application options that take a value, as the next argument or after "=".
constexpr std::array<std::string_view, 15> QT_OPTIONS_WITH_VALUE = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "name",          "title",
    "style",           "stylesheet",         "visual"};
// Qt's application options that stand alone.
constexpr std::array<std::string_view, 6> QT_FLAGS = {"reverse", "widgetcount", "nograb",
                                                      "dograb",  "sync",        "qmljsdebugger"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::optional<std::string> first_unknown_argument(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // argc counts the program name, so 2 means a single argument. "--version" passes alone,
        // but with "-style fusion" beside it, it is returned as unknown.
        if (argc == 2 && listed(OWN_OPTIONS, argument))
            continue;
        std::string_view name = argument;
        if (name.starts_with("--"))
            name.remove_prefix(2);
        else if (name.starts_with("-"))
            name.remove_prefix(1);
        else
            return std::string(argument);
        const size_t equals = name.find('=');
        const bool inline_value = equals != std::string_view::npos;
        // "-style=fusion" becomes "style". Without "=", equals is npos and substr() keeps the
        // whole name.
        name = name.substr(0, equals);
        if (listed(QT_OPTIONS_WITH_VALUE, name)) {
            // Steps over the value unexamined, so "fusion" after "-style" is not judged as an
            // argument. With nothing left to step to, the option itself is returned.
            if (!inline_value && ++i >= argc)
                return std::string(argument);
            continue;
        }
        if (listed(QT_FLAGS, name))
            continue;
        return std::string(argument);
    }
    return std::nullopt;
}

} // namespace kelo
