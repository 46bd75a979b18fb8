#include "ui/uncaught_hook.h"

#include "ui/logger.h"

#include "core/protocol/keyboard_gone.h"
#include "core/util/error.h"
#include "ui/keyboard_left.h"
#include "ui/message_box.h"
#include "ui/nested_wait.h"
#include "ui/program_symbols.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>

#include <algorithm>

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
// keeps the module's file name and the readable function name. The program's
// own functions are not exported, so their names come from its symbol table.
// A frame of another library without any name is left out (empty): a bare
// offset tells the reader nothing.
QString describe_frame(const char* symbol, const void* address)
{
    QString text = QString::fromUtf8(symbol);
    int open = text.indexOf(QLatin1Char('('));
    int close = text.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < 0)
        return {};
    QString module = text.left(open).section(QLatin1Char('/'), -1);
    QString inside = text.mid(open + 1, close - open - 1);
    int plus = inside.lastIndexOf(QLatin1Char('+'));
    QString name = plus >= 0 ? inside.left(plus) : inside;
    if (name.isEmpty())
        name = QString::fromUtf8(program_function_at(address));
    // Without any symbols (a stripped program whose debug symbols are not installed) the offset and build id
    // still name the place for whoever has them.
    if (name.isEmpty()) {
        const QByteArray place = program_address_text(address);
        return place.isEmpty() ? QString() : module + QLatin1String(": ") + QString::fromUtf8(place);
    }
    return module + QLatin1String(": ") + demangle(name.toUtf8().constData());
}
#endif

// The one error box on screen, if any; later errors join it.
QPointer<QMessageBox> open_box;

// A message box grows with its text, so a long trace would push its button
// below the screen. The text goes into a scroll area no taller than part of
// the screen, and the box is kept inside the screen.
void fit_text_to_screen(QMessageBox& box)
{
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    auto* area = box.findChild<QScrollArea*>(QStringLiteral("kelo_error_text"));
    if (!area) {
        int row = 0, column = 0, row_span = 1, column_span = 1;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &row_span, &column_span);
        grid->removeWidget(label);
        area = new QScrollArea(&box);
        area->setObjectName(QStringLiteral("kelo_error_text"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(label);
        grid->addWidget(area, row, column, row_span, column_span);
    }
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A word-wrapped label hints at a narrow width: the longest line decides,
    // up to two thirds of the screen.
    int longest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
    area->setMinimumWidth(std::min(available.width() * 2 / 3, std::max(300, longest + 24)));
    area->setMinimumHeight(std::min(available.height() / 2, label->heightForWidth(area->minimumWidth()) + 4));
    area->setMaximumHeight(available.height() / 2);
}

// The error's type and message close the text; the box opens on them.
void scroll_to_end(QMessageBox& box)
{
    if (auto* area = box.findChild<QScrollArea*>(QStringLiteral("kelo_error_text")))
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

// The texts of the errors the open box holds, oldest first.
QStringList open_box_texts;

QString summaries(const QStringList& texts)
{
    QStringList out;
    for (const QString& text : texts)
        out << uncaught_summary(text);
    return out.join(QStringLiteral("\n\n"));
}

void keep_inside_screen(QMessageBox& box)
{
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = box.frameGeometry();
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
    box.move(frame.topLeft());
}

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
        if (const QString frame = describe_frame(symbols.get()[i], frames[i]); !frame.isEmpty())
            lines << QStringLiteral("  ") + frame;
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skip);
    return {};
#endif
}

QString uncaught_summary(const QString& text)
{
    // The trace is its heading and its indented frame lines; the error's
    // type and message (which may run over several lines) follow the last.
    const QStringList lines = text.split(QLatin1Char('\n'));
    int last_trace_line = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("  ")) || lines[i] == QLatin1String("Traceback (most recent call last):"))
            last_trace_line = i;
    if (last_trace_line < 0 || last_trace_line == lines.size() - 1)
        return text;
    return lines.mid(last_trace_line + 1).join(QLatin1Char('\n'));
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
    // The log comes first: the box waits for the user, who may never close
    // it.
    if (previous_)
        previous_->handle(text);
    else
        log_uncaught(text);
    emit exception_raised(text);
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
    try {
        throw;
    } catch (const KeyboardGone& gone) {
        // Not a fault: the user unplugged the keyboard.
        tell_keyboard_left(nullptr, gone);
        return;
    } catch (...) {
    }
    ErrorDescription error = describe_current_exception();
    // Skip this function's own frame; the trace starts at the catch site.
    QString trace = QStringLiteral("Traceback (most recent call last):\n") + capture_stack_trace(1) +
                    QStringLiteral("\n  ") + context;
    report_uncaught(format_uncaught(trace, error));
}

QString exception_box_log_line(const QString& folder)
{
    return QCoreApplication::translate("UncaughtHook", "The log, kelo.log, is in %1.")
        .arg(QDir::toNativeSeparators(folder));
}

void show_exception_box(const QString& text)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    if (open_box) {
        // An error while the box is open (often the same failure seen by
        // another part of the window) joins it rather than stacking a box
        // on top of it.
        open_box_texts << text;
        open_box->setText(summaries(open_box_texts));
        open_box->setDetailedText(open_box_texts.join(QStringLiteral("\n\n")));
        fit_text_to_screen(*open_box);
        open_box->adjustSize();
        keep_inside_screen(*open_box);
        QTimer::singleShot(0, open_box, [box = open_box] {
            if (box)
                scroll_to_end(*box);
        });
        return;
    }
    if (MessageBoxAnswers* answers = MessageBoxAnswers::current()) {
        // A test answers boxes in advance: it sees the request instead (the
        // hook has logged the error already).
        MessageBoxRequest request;
        request.icon = QMessageBox::Critical;
        request.text = uncaught_summary(text);
        request.detailed_text = text;
        request.informative_text = exception_box_log_line(log_folder());
        request.text_format = Qt::PlainText;
        answers->answer(request);
        return;
    }
    // What went wrong leads; the trace, for whoever reports the fault, waits
    // under the details.
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    open_box_texts = QStringList{text};
    box.setText(uncaught_summary(text));
    box.setDetailedText(text);
    // Whoever reports the fault is asked for the log; this says where it is.
    box.setInformativeText(exception_box_log_line(log_folder()));
    fit_text_to_screen(box);
    open_box = &box;
    QTimer::singleShot(0, &box, [&box] {
        // Over the window the user was working in, not wherever the window
        // system puts a box without a parent.
        if (const QWidget* window = QApplication::activeWindow(); window && window != &box) {
            QRect frame = box.frameGeometry();
            frame.moveCenter(window->frameGeometry().center());
            box.move(frame.topLeft());
        }
        keep_inside_screen(box);
        scroll_to_end(box);
    });
    const NestedWait wait;
    box.exec();
}

} // namespace kelo
