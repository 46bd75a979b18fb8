/*
 * Saves a cheat sheet as a PDF in one of two ways, chosen by whether this process has a painter
 * set. Without one, the command's arguments go to a child program whose output and exit code are
 * passed on. With one, the sheet is drawn and written here. The painter has to be set before the
 * command runs.
 */
#include "cli/cheat_sheet_export.h"

#include "cli/keyboard_session.h"
#include "core/util/error.h"
#include "core/util/helper_program.h"
#include "core/util/private_file.h"

#include <QCoreApplication>
#include <QProcess>

namespace kelo::cli {

namespace {

CheatSheetPainter& painter()
{
    static CheatSheetPainter p = nullptr;
    return p;
}

int run_cheat_sheet_program(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const QString program =
        helper_program(QCoreApplication::applicationFilePath(), QString::fromLatin1(CHEAT_SHEET_PROGRAM));
    if (program.isEmpty())
        throw Error(QStringLiteral("cannot draw a PDF: %1 is not installed beside %2 nor in its ../libexec/kelo")
                        .arg(QLatin1String(CHEAT_SHEET_PROGRAM), QCoreApplication::applicationFilePath()));
    QProcess process;
    // Lets the child read this process's own input, so it can be answered from the same terminal.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        throw Error(QStringLiteral("cannot run %1: %2").arg(program, process.errorString()));
    process.waitForFinished(-1);
    // Comes ahead of the exit status check so that what the child printed before a crash is still
    // shown.
    out << QString::fromLocal8Bit(process.readAllStandardOutput());
    err << QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit)
        throw Error(QStringLiteral("%1 stopped before it was done").arg(program));
    return process.exitCode();
}

} // namespace

void set_cheat_sheet_painter(CheatSheetPainter p)
{
    painter() = p;
}

int export_cheat_sheet(const CommandArguments& args, KeyboardSession& session, QTextStream& out, QTextStream& err)
{
    // The child has set a painter, so it takes the other branch and starts no child of its own.
    if (painter() == nullptr)
        return run_cheat_sheet_program(args.given(), out, err);
    const QString& file = args.positional().front();
    // Nothing is drawn for a file that could not be written.
    check_regular_file_target(file);
    int pages = 0;
    const QByteArray pdf = painter()(session.keyboard(), session.entry().title(), &pages);
    write_private_file(file, pdf);
    out << "saved the cheat sheet of " << session.entry().title() << " to " << file << " (" << pages
        << (pages == 1 ? " page" : " pages") << ")\n";
    return 0;
}

} // namespace kelo::cli
