#pragma once

#include "core/util/error.h"

#include <QStringList>
#include <QTextStream>

#include <optional>
#include <utility>
#include <vector>

namespace kelo::cli {

// One option a command takes: its name as typed after "--" (one letter: after "-"), and the word its value stands
// for in the usage line (FILE, PATH, N ...), or none for a flag.
struct CommandOption {
    const char* name;
    const char* value = nullptr;
};

using CommandOptions = std::vector<CommandOption>;

// Arguments a command cannot take: said with the command's usage line, exit code 2.
class UsageError : public Error {
public:
    using Error::Error;
};

// A command's arguments once they are read against its options: which options were given, with what value, and
// the words that are not options, in their order.
class CommandArguments {
public:
    CommandArguments() = default;
    CommandArguments(std::vector<std::pair<QString, QString>> options, QStringList positional, QStringList given);

    bool has(const char* option) const;
    // The value of the option's last occurrence; absent when it is not given.
    std::optional<QString> value(const char* option) const;
    const QStringList& positional() const { return positional_; }
    // Every option given, in the order typed, with its value (empty for a flag).
    const std::vector<std::pair<QString, QString>>& options() const { return options_; }
    // The arguments as they were typed, for a command that hands them on to another program.
    const QStringList& given() const { return given_; }

private:
    std::vector<std::pair<QString, QString>> options_;
    QStringList positional_;
    QStringList given_;
};

// A command reads its arguments (the command name removed, already read
// against its options) and writes to the two streams it is given, so the
// tests can capture what it prints. Its return value is the process exit code.
using CommandFn = int (*)(const CommandArguments& args, QTextStream& out, QTextStream& err);

// How the words after the command name are read.
enum class OptionPlace {
    ANYWHERE, // options may follow the other words
    FIRST,    // the first word that is not an option ends the options (the rest may look like options)
};

struct Command {
    const char* name;
    const char* usage;   // one line: arguments after the command name
    const char* summary; // one line: what it does
    CommandOptions options;
    CommandFn run;
    const char* details = nullptr; // more lines for "COMMAND --help" alone, or none
    OptionPlace place = OptionPlace::ANYWHERE;
};

// Every command file registers itself with KELO_CLI_COMMAND.
struct CommandRegistrar {
    explicit CommandRegistrar(Command command);
};

const std::vector<Command>& commands();

// "usage: kelo-cli NAME USAGE", from the same entry "kelo-cli --help" lists,
// for a command to print when its arguments are wrong.
QString usage_line(const char* name);

// Reads `args` against the command's options with QCommandLineParser: "--opt value", "--opt=value", "-o value",
// "--" ending the options (what follows is taken as it stands, "-x" too). Throws UsageError for an option the
// command does not know or one whose value is missing.
CommandArguments parse_arguments(const Command& command, const QStringList& args);

// Runs `args` (without the program name): the first one names the command.
// "COMMAND --help" (or -h) prints the command's usage and summary without
// running it, wherever the option stands before a "--". Wrong arguments are
// said as "kelo-cli COMMAND: ..." followed by the usage line, exit code 2.
int run_cli(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace kelo::cli

// Registers a command; OPTIONS is a CommandOptions table (a braced list needs parentheses around it).
#define KELO_CLI_COMMAND(ident, name, usage, summary, options, fn)                                                     \
    static const ::kelo::cli::CommandRegistrar kelo_cli_registrar_##ident(                                             \
        ::kelo::cli::Command{name, usage, summary, options, fn})
#define KELO_CLI_COMMAND_WITH_DETAILS(ident, name, usage, summary, details, options, fn)                               \
    static const ::kelo::cli::CommandRegistrar kelo_cli_registrar_##ident(                                             \
        ::kelo::cli::Command{name, usage, summary, options, fn, details})
