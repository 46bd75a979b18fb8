#include "cli/command.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelo"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int rc = kelo::cli::run_cli(args, out, err);
    out.flush();
    err.flush();
    return rc;
}
