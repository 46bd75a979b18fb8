#include "ui/uncaught_hook.h"

#include "core/util/error.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define KELO_HAVE_CXXABI 1
#endif
#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KELO_HAVE_EXECINFO 1
#endif

namespace kelo {

namespace {

UncaughtHook* installed_hook = nullptr;

QString demangle(const char* name)
{
#ifdef KELO_HAVE_CXXABI
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    if (status == 0 && readable)
        return QString::fromUtf8(readable.get());
#endif
    return QString::fromUtf8(name);
}

#ifdef KELO_HAVE_EXECINFO
// backtrace_symbols gives "module(mangled+0x12) [0xaddress]"; the frame line
// keeps the module's file name and the readable function name, or the offset
// when the module exports no name for it.
QString describe_frame(const char* symbol)
{
    QString text = QString::fromUtf8(symbol);
    int open = text.indexOf(QLatin1Char('('));
    int close = text.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < 0)
        return text;
    QString module = text.left(open).section(QLatin1Char('/'), -1);
    QString inside = text.mid(open + 1, close - open - 1);
    int plus = inside.lastIndexOf(QLatin1Char('+'));
    QString name = plus >= 0 ? inside.left(plus) : inside;
    if (name.isEmpty())
        return module + QLatin1Char(' ') + inside;
    return module + QLatin1String(": ") + demangle(name.toUtf8().constData());
}
#endif

void log_uncaught(const QString& text)
{
    qCritical("Uncaught error:\n%s", qUtf8Printable(text));
}

// An exception that escapes everything (a thread body, a destructor) ends the
// program; the log keeps what it was before the previous handler aborts.
std::terminate_handler chained_terminate = nullptr;

[[noreturn]] void log_and_terminate()
{
    if (std::current_exception()) {
        try {
            throw;
        } catch (...) {
            log_uncaught(format_uncaught(capture_stack_trace(), describe_current_exception()));
        }
    }
    if (chained_terminate)
        chained_terminate();
    std::abort();
}

} // namespace

ErrorDescription describe_current_exception()
{
    try {
        throw;
    } catch (const Error& e) {
        return {QString::fromUtf8(e.type_name()), e.message()};
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
#ifdef KELO_HAVE_CXXABI
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            return {demangle(type->name()), QString()};
#endif
        return {QStringLiteral("unknown exception"), QString()};
    }
}

QString capture_stack_trace(int skip)
{
#ifdef KELO_HAVE_EXECINFO
    constexpr int max_frames = 64;
    void* frames[max_frames];
    int count = backtrace(frames, max_frames);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols)
        return {};
    QStringList lines;
    // Frame 0 is this function.
    for (int i = count - 1; i > skip; --i)
        lines << QStringLiteral("  ") + describe_frame(symbols.get()[i]);
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skip);
    return {};
#endif
}

QString format_uncaught(const QString& trace, const ErrorDescription& error)
{
    return trace + QLatin1Char('\n') + QStringLiteral("%1: %2").arg(error.type_name, error.message);
}

UncaughtHook::UncaughtHook(bool show_box, QObject* parent)
    : QObject(parent), previous_(installed_hook), previous_terminate_(nullptr)
{
    installed_hook = this;
    if (show_box)
        connect(this, &UncaughtHook::exception_raised, this, &show_exception_box);
    if (previous_ == nullptr) {
        previous_terminate_ = std::set_terminate(log_and_terminate);
        chained_terminate = previous_terminate_;
    }
}

UncaughtHook::~UncaughtHook()
{
    if (installed_hook == this)
        installed_hook = previous_;
    if (previous_ == nullptr) {
        std::set_terminate(previous_terminate_);
        chained_terminate = nullptr;
    }
}

UncaughtHook* UncaughtHook::current()
{
    return installed_hook;
}

void UncaughtHook::handle(const QString& text)
{
    emit exception_raised(text);
    if (previous_)
        previous_->handle(text);
    else
        log_uncaught(text);
}

void report_uncaught(const QString& text)
{
    if (installed_hook)
        installed_hook->handle(text);
    else
        log_uncaught(text);
}

void report_current_exception(const QString& context)
{
    ErrorDescription error = describe_current_exception();
    // Skip this function's own frame; the trace starts at the catch site.
    QString trace = QStringLiteral("Traceback (most recent call last):\n") + capture_stack_trace(1) +
                    QStringLiteral("\n  ") + context;
    report_uncaught(format_uncaught(trace, error));
}

void show_exception_box(const QString& text)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    show_critical(nullptr, QString(), text, Qt::PlainText);
}

} // namespace kelo
