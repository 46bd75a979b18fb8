#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kelo {

// The operating system's side of macro recording: reports every key pressed and released anywhere on the system,
// by the key's name without the effect of held modifiers ("a", "left shift", "f12"), from start() until stop().
class KeyEventSource : public QObject {
    Q_OBJECT
public:
    // Starts reporting. A source that cannot (the user refused the rights it needs) says `failed`.
    virtual void start() = 0;
    // Ends reporting; returns once the source has stopped. Safe to call when it never started or already failed.
    virtual void stop() = 0;

signals:
    // `type` is "down" or "up".
    void key_event(const QString& type, const QString& name);
    // The source cannot record, or stopped recording by itself; the message is for the user.
    void failed(const QString& message);
};

// The source of this platform: the recorder child started through pkexec on Linux, the global keyboard hook on
// Windows; null elsewhere, where there is no recording.
std::unique_ptr<KeyEventSource> platform_key_event_source();

} // namespace kelo
