#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>
#include <vector>

namespace kelo::cli {

// A command reads its arguments (the command name removed) and writes to the
// two streams it is given, so the tests can capture what it prints. Its
// return value is the process exit code.
using CommandFn = int (*)(const QStringList& args, QTextStream& out, QTextStream& err);

struct Command {
    const char* name;
    const char* usage;   // one line: arguments after the command name
    const char* summary; // one line: what it does
    CommandFn run;
    const char* details = nullptr; // more lines for "COMMAND --help" alone, or none
};

// Every command file registers itself with KELO_CLI_COMMAND.
struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, const char* summary, CommandFn run,
                     const char* details = nullptr);
};

const std::vector<Command>& commands();

// "usage: kelo-cli NAME USAGE", from the same entry "kelo-cli --help" lists,
// for a command to print when its arguments are wrong.
QString usage_line(const char* name);

// Takes "OPTION VALUE" out of `args` and gives the value; absent when the
// option is not there. Throws kelo::Error when the value is missing.
std::optional<QString> take_option_value(QStringList& args, const QString& option);

// Runs `args` (without the program name): the first one names the command.
// "COMMAND --help" (or -h) prints the command's usage and summary without
// running it, wherever the option stands before a "--".
int run_cli(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace kelo::cli

#define KELO_CLI_COMMAND(ident, name, usage, summary, fn)                                                              \
    static const ::kelo::cli::CommandRegistrar kelo_cli_registrar_##ident(name, usage, summary, fn)
#define KELO_CLI_COMMAND_WITH_DETAILS(ident, name, usage, summary, details, fn)                                        \
    static const ::kelo::cli::CommandRegistrar kelo_cli_registrar_##ident(name, usage, summary, fn, details)
