#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

namespace kelo::test {

// The out-of-process simulator (kelo-sim) serving one device folder, for
// tests of the virtual HID contract. The folder exists once start() returns
// true and is gone once stop() returns.
class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Runs kelo-sim --dir `dir` with `args` and waits (bounded) for its
    // "ready" line. False, with the reason in error(), when it did not come.
    // With `open_file_limit` above 0, kelo-sim runs under that limit of
    // open files (through the shell's ulimit).
    bool start(const QString& dir, const QStringList& args, int open_file_limit = 0);
    // Sends `signal` (SIGTERM or SIGINT), then waits (bounded) for the
    // process to end; true when it ended with exit code 0.
    bool stop(int signal = SIGTERM);
    // Waits (bounded) for a simulator that ends on its own (a device that
    // vanishes, a bootloader done) and tells whether it has ended. An end the
    // event loop already noticed counts: QProcess::waitForFinished is false
    // for a process that is no longer running.
    bool wait_for_end(int ms = 30000);

    QString error() const { return error_; }
    QProcess& process() { return process_; }

    // Path of the kelo-sim binary of this build.
    static QString binary();

private:
    QProcess process_;
    QString error_;
};

} // namespace kelo::test
