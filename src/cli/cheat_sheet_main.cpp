// kelo-cheat-sheet: "kelo-cli export --pdf" with the drawing that needs Qt's
// GUI and widget libraries. kelo-cli runs it with the export command's own
// arguments; it answers as kelo-cli would.

#include "cli/cheat_sheet_export.h"
#include "cli/command.h"
#include "core/util/application_identity.h"
#include "ui/export/cheat_sheet.h"

#include <QApplication>

#include <cstdio>

namespace {

QByteArray draw(const kelo::Keyboard& keyboard, const QString& title, int* pages)
{
    return kelo::cheat_sheet_pdf(keyboard, title, kelo::local_page_size(), pages);
}

} // namespace

int main(int argc, char** argv)
{
    // A PDF needs no screen: it is drawn the same over ssh as at the desk, unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes the options it knows out of the arguments it is given ("-display", "-style" ...): a file of such a
    // name must reach the command as it stands.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    kelo::set_application_identity();
    kelo::cli::set_cheat_sheet_painter(&draw);
    QStringList args{QStringLiteral("export")};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = kelo::cli::run_cli(args, out, err);
    out.flush();
    err.flush();
    return rc;
}
