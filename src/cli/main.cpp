#include "cli/command.h"
#include "core/util/application_identity.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program's data folder: backups made here are where kelo keeps them.
    kelo::set_application_identity();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int rc = kelo::cli::run_cli(args, out, err);
    out.flush();
    err.flush();
    return rc;
}
