// kelo-cli info: what the program knows about the keyboard, as the keyboard
// information window shows it.

#include "cli/command.h"
#include "cli/keyboard_session.h"
#include "core/devices/keyboard_info.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

int run_info(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const bool json = arguments.has("json");
    KeyboardSession session(arguments);
    if (!arguments.positional().isEmpty()) {
        err << usage_line("info") << '\n';
        return 2;
    }
    if (json)
        out << QString::fromStdString(keyboard_info_json(session.entry()).dump(2)) << '\n';
    else
        out << keyboard_info_text(session.entry());
    return 0;
}

} // namespace

KELO_CLI_COMMAND(info, "info", "[--json] " KELO_KEYBOARD_OPTIONS,
                 "shows the keyboard's USB identity, protocol versions, id and extension features",
                 with_keyboard_options({{"json"}}), run_info);

} // namespace kelo::cli
