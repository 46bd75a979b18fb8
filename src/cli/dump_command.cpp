// kelo-cli dump: everything the connection loaded from a keyboard, as one
// JSON object.

#include "cli/command.h"
#include "cli/dump_sections.h"
#include "cli/keyboard_session.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

int run_dump(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    if (!args.isEmpty()) {
        err << "kelo-cli dump: unknown argument '" << args.front() << "'\n";
        return 2;
    }
    out << QString::fromStdString(dump_keyboard(session.keyboard()).dump(2)) << '\n';
    return 0;
}

} // namespace

KELO_CLI_COMMAND(dump, "dump", KELO_KEYBOARD_OPTIONS, "prints what the program loads from a keyboard, as JSON",
                 with_keyboard_options(), run_dump);

} // namespace kelo::cli
