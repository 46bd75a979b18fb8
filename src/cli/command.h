#pragma once

#include <QStringList>
#include <QTextStream>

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
};

// Every command file registers itself with KELO_CLI_COMMAND.
struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, const char* summary, CommandFn run);
};

const std::vector<Command>& commands();

// Runs `args` (without the program name): the first one names the command.
int run_cli(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace kelo::cli

#define KELO_CLI_COMMAND(ident, name, usage, summary, fn)                                                             \
    static const ::kelo::cli::CommandRegistrar kelo_cli_registrar_##ident(name, usage, summary, fn)
