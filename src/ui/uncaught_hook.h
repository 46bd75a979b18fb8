#pragma once

#include <QObject>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace kelo {

// Type name and message of an error, as the error box shows them.
struct ErrorDescription {
    QString type_name;
    QString message;
};

// Describes the exception being handled; call it inside a catch block.
// kelo::Error gives its own type name; other exceptions the C++ type.
ErrorDescription describe_current_exception();

// The calling thread's stack, outermost frame first, one indented line per
// frame that has a function name, leaving out the innermost `skip` frames
// besides this function. Empty where the platform offers no backtrace.
QString capture_stack_trace(int skip = 0);

// What the error box leads with: the "{0}: {1}" part of an error text made by
// format_uncaught (the whole text when it has no trace).
QString uncaught_summary(const QString& text);

// The error box text: the trace lines, a line break, then "{0}: {1}" with the
// error's type name and message.
QString format_uncaught(const QString& trace, const ErrorDescription& error);

// The last-resort handler of errors that reach the top of event handling.
// Constructing one installs it for the whole process (keeping the one that
// was installed before); destroying it puts the previous one back.
//
// Every error it handles is first handed on to the previous hook, or logged
// when there is none, and then emitted through `exception_raised`, connected
// to show_exception_box unless the hook is built without the box (tests
// record the signal instead).
class UncaughtHook : public QObject {
    Q_OBJECT
public:
    explicit UncaughtHook(bool show_box = true, QObject* parent = nullptr);
    ~UncaughtHook() override;

    UncaughtHook(const UncaughtHook&) = delete;
    UncaughtHook& operator=(const UncaughtHook&) = delete;

    // The hook installed last, or null.
    static UncaughtHook* current();

    void handle(const QString& text);

signals:
    void exception_raised(const QString& text);

private:
    UncaughtHook* previous_;
    std::terminate_handler previous_terminate_;
};

// Hands a formatted error text to the current hook, or logs it when no hook
// is installed.
void report_uncaught(const QString& text);

// Reports the exception being handled (call inside a catch block): `context`
// says where it was caught, the stack trace of the catch site follows.
void report_current_exception(const QString& context);

// The line under the error box's text: where the log that holds the error is.
QString exception_box_log_line(const QString& log_folder);

// A modal box with `text`; does nothing unless a QApplication exists. One box
// at a time: while it is open, a new text joins it and the call returns at
// once. The text scrolls inside a box that stays within the screen.
void show_exception_box(const QString& text);

// Wraps a slot so that an error it raises is reported here instead of
// unwinding through the Qt code that called the slot (Qt Widgets is built
// without exception support, so unwinding through it would skip its
// clean-ups). `where` names the slot in the report.
template <typename F>
auto guarded(const char* where, F&& slot)
{
    // The constraint lets Qt find out how many of a signal's arguments the
    // slot takes, as it does for a plain lambda.
    return [ where, slot = std::forward<F>(slot) ](auto&&... args) requires std::invocable < const std::decay_t<F>
    &, decltype(args)... >
    {
        try {
            std::invoke(slot, std::forward<decltype(args)>(args)...);
        } catch (...) {
            report_current_exception(QStringLiteral("in ") + QLatin1String(where));
        }
    };
}

} // namespace kelo
