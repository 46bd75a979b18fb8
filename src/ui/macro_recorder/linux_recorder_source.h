#pragma once

#include "ui/macro_recorder/key_event_source.h"

#include <QProcess>
#include <QStringList>

#include <optional>

namespace kelo {

// Recording on Linux: reading the kernel's input devices needs administrator rights, so the program starts the small
// key reader kelo-recorder (or, where it has none, a copy of itself in recorder mode, "--linux-recorder") through
// pkexec, which asks the user to authenticate, and reads the key events from the child's lines. "q" on the child's
// input ends it.
class LinuxKeyEventSource : public KeyEventSource {
    Q_OBJECT
public:
    // The production start: "pkexec" with child_arguments(). Tests start a stand-in child instead.
    LinuxKeyEventSource();
    LinuxKeyEventSource(QString program, QStringList arguments, int stop_timeout_ms = DEFAULT_STOP_TIMEOUT_MS);
    ~LinuxKeyEventSource() override;

    // How long stop() waits for the child to end before it is killed.
    static constexpr int DEFAULT_STOP_TIMEOUT_MS = 30000;

    // What pkexec starts: the AppImage named by APPIMAGE with "--linux-recorder" when set; otherwise the helper
    // kelo-recorder beside this program (a build tree) or in ../libexec/kelo from its folder (installed); this
    // program with "--linux-recorder" when neither is there.
    static QStringList child_arguments();
    static QStringList child_arguments(const QString& program_file, const QString& appimage);

    void start() override;
    void stop() override;

    const QString& program() const { return program_; }
    const QStringList& arguments() const { return arguments_; }
    // The child's exit code once it ended; absent before, or when it crashed or never started.
    std::optional<int> exit_code() const { return exit_code_; }

private:
    void on_ready_read();
    void on_error(QProcess::ProcessError error);
    void on_finished(int exit_code, QProcess::ExitStatus status);

    QString program_;
    QStringList arguments_;
    int stop_timeout_ms_;
    QProcess* process_ = nullptr;
    bool stopping_ = false;
    bool reported_ = false;
    std::optional<int> exit_code_;
};

} // namespace kelo
