/*
 * Runs kelo-sim as a child process and ties its life to a SimProcess object. start() launches it
 * and reads its standard output until the ready line arrives, stop() signals it and judges how it
 * ended, and the destructor ends one that is still running, by force if asking does not help.
 */
#include "sim_process.h"

#include <QDeadlineTimer>

#include <csignal>

namespace kelo::test {

namespace {

// Generous: the sanitizer build starts slowly on a busy machine.
constexpr int START_BOUND_MS = 30000;
constexpr int STOP_BOUND_MS = 30000;

} // namespace

QString SimProcess::binary()
{
    return QStringLiteral(KELO_BINARY_DIR "/src/sim/kelo-sim");
}

SimProcess::~SimProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(STOP_BOUND_MS))
            process_.kill();
        process_.waitForFinished(STOP_BOUND_MS);
    }
}

bool SimProcess::start(const QString& dir, const QStringList& args, int open_file_limit)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList sim_args = QStringList{QStringLiteral("--dir"), dir} + args;
    // exec replaces the shell with kelo-sim, which keeps the process id, so the signal from stop()
    // reaches the simulator itself. The binary is passed as $0 and its arguments as "$@", so
    // spaces in paths need no further quoting.
    if (open_file_limit > 0)
        process_.start(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"),
                                   QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(open_file_limit),
                                   binary()} +
                           sim_args);
    else
        process_.start(binary(), sim_args);
    if (!process_.waitForStarted(START_BOUND_MS)) {
        error_ = QStringLiteral("kelo-sim did not start: %1").arg(process_.errorString());
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(START_BOUND_MS);
    // Searches all output gathered so far, since the line may arrive split over several reads.
    while (!out.contains("ready\n")) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("kelo-sim not ready: stdout=%1 stderr=%2")
                         .arg(QString::fromUtf8(out), QString::fromUtf8(process_.readAllStandardError()));
            return false;
        }
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        out += process_.readAllStandardOutput();
    }
    return true;
}

bool SimProcess::stop(int signal)
{
    if (process_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        if (!process_.waitForFinished(STOP_BOUND_MS))
            return false;
    }
    // Dying from the signal itself counts as a crash exit, so kelo-sim must handle it and return
    // 0.
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

bool SimProcess::wait_for_end(int ms)
{
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms);
}

} // namespace kelo::test
