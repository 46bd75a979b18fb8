/*
 * Records keys through a child process that writes one "type:name" line per event. start() runs
 * the child, on_ready_read() cuts its output into lines and emits them as key_event, and stop()
 * asks the child to end and collects what is left. An end that stop() did not ask for comes out as
 * failed(): stopping_ tells the two apart, and reported_, set by the first complete line, picks
 * the message.
 */
#include "ui/macro_recorder/linux_recorder_source.h"

#include "core/util/helper_program.h"

#include <QCoreApplication>

namespace kelo {

namespace {

QString tr_recorder(const char* text)
{
    return QCoreApplication::translate("MacroRecorder", text);
}

// A line longer than this is not the child's protocol; it is dropped unread.
constexpr qint64 MAX_LINE_LENGTH = 256;

} // namespace

LinuxKeyEventSource::LinuxKeyEventSource()
    : LinuxKeyEventSource(QStringLiteral("pkexec"), child_arguments(), DEFAULT_STOP_TIMEOUT_MS)
{
}

LinuxKeyEventSource::LinuxKeyEventSource(QString program, QStringList arguments, int stop_timeout_ms)
    : program_(std::move(program)), arguments_(std::move(arguments)), stop_timeout_ms_(stop_timeout_ms)
{
}

LinuxKeyEventSource::~LinuxKeyEventSource()
{
    stop();
}

QStringList LinuxKeyEventSource::child_arguments()
{
    return child_arguments(QCoreApplication::applicationFilePath(), QString::fromLocal8Bit(qgetenv("APPIMAGE")));
}

// Tries the AppImage file first, then the separate helper, which takes no flag, and falls back to
// the program itself.
QStringList LinuxKeyEventSource::child_arguments(const QString& program_file, const QString& appimage)
{
    if (!appimage.isEmpty())
        return {appimage, QStringLiteral("--linux-recorder")};
    // pkexec wants the helper's own path: the one the polkit action names.
    const QString helper = helper_program(program_file, QStringLiteral("kelo-recorder"));
    if (!helper.isEmpty())
        return {helper};
    return {program_file, QStringLiteral("--linux-recorder")};
}

void LinuxKeyEventSource::start()
{
    // Ending an earlier child raises stopping_, so the flags are reset after this call.
    stop();
    stopping_ = false;
    reported_ = false;
    exit_code_.reset();
    process_ = new QProcess(this);
    // pkexec's own complaints go where the program's go, never into the lines.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start, as a failure can be signalled from within it.
    connect(process_, &QProcess::readyReadStandardOutput, this, &LinuxKeyEventSource::on_ready_read);
    connect(process_, &QProcess::errorOccurred, this, &LinuxKeyEventSource::on_error);
    connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &LinuxKeyEventSource::on_finished);
    process_->start(program_, arguments_, QIODevice::ReadWrite);
}

void LinuxKeyEventSource::stop()
{
    if (!process_)
        return;
    stopping_ = true;
    QProcess* process = process_;
    if (process->state() != QProcess::NotRunning) {
        // The child ends on "q" or at the end of its input. Its signals can arrive during the
        // wait; on_finished then stays silent because stopping_ is set.
        process->write("q");
        process->closeWriteChannel();
        if (!process->waitForFinished(stop_timeout_ms_)) {
            process->kill();
            process->waitForFinished(1000);
        }
        // Lines that came in before the child ended are still events of this recording.
        on_ready_read();
    }
    process_ = nullptr;
    process->disconnect(this);
    // Deleted later, not now: a slot on failed() may call stop() while the process is still
    // emitting.
    process->deleteLater();
}

void LinuxKeyEventSource::on_ready_read()
{
    if (!process_)
        return;
    while (process_->canReadLine()) {
        // A 300-byte line comes back as 256 bytes without a line break; the loop below reads the
        // other 44 and stops at the break, so the next line is read whole.
        const QByteArray raw = process_->readLine(MAX_LINE_LENGTH);
        if (!raw.endsWith('\n')) {
            // Too long for the protocol: skip the rest of it.
            while (process_->canReadLine() && !process_->readLine(MAX_LINE_LENGTH).endsWith('\n')) {
            }
            continue;
        }
        reported_ = true;
        const QString line = QString::fromUtf8(raw).trimmed();
        // The first colon splits, so "down::" gives "down" and ":". A line with no colon, or
        // nothing before it, is dropped.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        emit key_event(line.left(colon), line.mid(colon + 1));
    }
}

void LinuxKeyEventSource::on_error(QProcess::ProcessError error)
{
    // Other errors are not reported here: a crash also emits finished() and is told there, while a
    // failed start does not.
    if (error != QProcess::FailedToStart || stopping_)
        return;
    emit failed(tr_recorder("Recording could not start: %1 could not be run (%2). Recording keys on Linux needs "
                            "pkexec (polkit) to read the keyboard with administrator rights.")
                    .arg(program_, process_ ? process_->errorString() : QString()));
}

void LinuxKeyEventSource::on_finished(int exit_code, QProcess::ExitStatus status)
{
    if (status == QProcess::NormalExit)
        exit_code_ = exit_code;
    if (stopping_)
        return;
    // Read before reported_ is judged: lines still in the buffer count, and their events must come
    // out ahead of failed().
    on_ready_read();
    if (!reported_)
        emit failed(tr_recorder("Recording could not start: the authentication was refused or failed, or the "
                                "recorder could not read the keyboard (exit code %1). Nothing was recorded.")
                        .arg(exit_code));
    else
        emit failed(tr_recorder("The recorder ended by itself (exit code %1); the keys typed until then are kept.")
                        .arg(exit_code));
}

} // namespace kelo
