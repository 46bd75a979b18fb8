#pragma once

#include "cli/command.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kelo::test {

// What a kelo-cli command returned and printed.
struct CliResult {
    int rc = 0;
    QString out;
    QString err;
};

// Runs a command in-process (the test must link the command objects) with
// both output streams captured.
inline CliResult run_cli_captured(const QStringList& args)
{
    CliResult r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.rc = kelo::cli::run_cli(args, out, err);
    out.flush();
    err.flush();
    return r;
}

} // namespace kelo::test
