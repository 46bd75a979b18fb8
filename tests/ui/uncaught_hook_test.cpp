/*
 * Exercises the path an uncaught error takes through the UI: the exception in flight is described,
 * joined to a stack trace, announced by the current hook and the hooks beneath it, logged, and
 * shown in a message box. A hook becomes current when it is built and gives way to the one before
 * it when it is destroyed, so the scope of each hook matters. Results are read from signal spies,
 * from the recorded boxes, or from a watcher that acts while a box is still open. The traces
 * themselves are checked last, for readable function names.
 */
#include "ui/uncaught_hook.h"

#include "box_watcher.h"
#include "core/protocol/protocol_error.h"
#include "core/util/error.h"
#include "support/log_capture.h"
#include "ui/logger.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// One row of the table below. GoogleTest makes name part of the test's own name, so it must be
// unique and hold nothing but letters, digits and underscores.
struct DescribeCase {
    const char* name;
    // A function rather than a stored exception, since the cases throw unrelated types, one of
    // them a plain int, and each must be thrown as its own type.
    std::function<void()> raise;
    const char* type_name;
    const char* message;
};

class DescribeException : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeException, GivesTypeNameAndMessage)
{
    try {
        GetParam().raise();
        // In GoogleTest's default setup FAIL records the failure and returns, so it does not end
        // up in the handler below.
        FAIL() << "nothing raised";
    } catch (...) {
        // Takes no argument: it reads the exception being handled, so the call has to stay inside
        // the handler.
        kelo::ErrorDescription error = kelo::describe_current_exception();
        EXPECT_EQ(error.type_name.toStdString(), GetParam().type_name);
        EXPECT_EQ(error.message.toStdString(), GetParam().message);
    }
}

// The program's own errors appear under short names, such as OSError for kelo::OsError, while a
// standard exception keeps its namespace. The thrown 42 shows that a value of no class type is
// still named by its type.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DescribeException,
    testing::Values(DescribeCase{"kelo_error", [] { throw kelo::Error("failed to communicate with the device"); },
                                 "Error", "failed to communicate with the device"},
                    DescribeCase{"os_error", [] { throw kelo::OsError("open failed"); }, "OSError", "open failed"},
                    DescribeCase{"protocol_error", [] { throw kelo::ProtocolError(); }, "ProtocolError", ""},
                    DescribeCase{"std_exception", [] { throw std::out_of_range("index 7"); }, "std::out_of_range",
                                 "index 7"},
                    DescribeCase{"not_an_exception_class", [] { throw 42; }, "int", ""}),
    [](const testing::TestParamInfo<DescribeCase>& info) { return std::string(info.param.name); });

TEST(FormatUncaught, PutsTheTypeAndMessageOnTheLastLine)
{
    // The trace comes in without a newline at its end; the function adds the one that separates it
    // from the error's line.
    EXPECT_EQ(kelo::format_uncaught(QStringLiteral("Traceback:\n  frame"),
                                    {QStringLiteral("OSError"), QStringLiteral("gone")}),
              QStringLiteral("Traceback:\n  frame\nOSError: gone"));
}

// The scopes destroy the hooks in reverse order, so current() goes from inner back to outer and
// then to null.
TEST(UncaughtHook, EmitsAndHandsOnToThePreviousHook)
{
    EXPECT_EQ(kelo::UncaughtHook::current(), nullptr);
    {
        // Nothing here would answer a box; the tests that expect one build the hook with its
        // default argument instead.
        kelo::UncaughtHook outer(false);
        QSignalSpy outer_spy(&outer, &kelo::UncaughtHook::exception_raised);
        {
            kelo::UncaughtHook inner(false);
            QSignalSpy inner_spy(&inner, &kelo::UncaughtHook::exception_raised);
            EXPECT_EQ(kelo::UncaughtHook::current(), &inner);

            kelo::report_uncaught(QStringLiteral("text one"));
            // ASSERT rather than EXPECT, because at(0) on an empty spy would read past its end.
            ASSERT_EQ(inner_spy.count(), 1);
            EXPECT_EQ(inner_spy.at(0).at(0).toString(), QStringLiteral("text one"));
            ASSERT_EQ(outer_spy.count(), 1);
            EXPECT_EQ(outer_spy.at(0).at(0).toString(), QStringLiteral("text one"));
        }
        EXPECT_EQ(kelo::UncaughtHook::current(), &outer);
        kelo::report_uncaught(QStringLiteral("text two"));
        // One signal for the report handed on by inner, and one for the report made after inner
        // was gone.
        EXPECT_EQ(outer_spy.count(), 2);
    }
    EXPECT_EQ(kelo::UncaughtHook::current(), nullptr);
}

// Without Q_OBJECT the class shares QWidget's meta-object, which is why the trace below is
// expected to say QWidget and not ThrowingWidget.
class ThrowingWidget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override { throw kelo::OsError("read failed"); }
};

TEST(UncaughtHook, ErrorWhileDeliveringAnEventEndsInTheBoxAndTheLoopGoesOn)
{
    kelo::UncaughtHook hook;
    QSignalSpy spy(&hook, &kelo::UncaughtHook::exception_raised);
    ThrowingWidget widget;
    widget.setObjectName(QStringLiteral("thrower"));
    widget.resize(50, 50);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    kelo::MessageBoxAnswers boxes;
    // The press handler throws during this call, and the test has no handler of its own: an
    // exception that got through the event delivery would come out here.
    QTest::mouseClick(&widget, Qt::LeftButton);

    ASSERT_EQ(boxes.shown().size(), 1u);
    // The box leads with the error; the trace is its details.
    EXPECT_EQ(boxes.texts().front(), QStringLiteral("OSError: read failed"));
    const QString text = boxes.shown().front().detailed_text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Traceback (most recent call last):\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n  while delivering MouseButtonPress to QWidget \"thrower\"\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nOSError: read failed"))) << text.toStdString();
    // A click is a press and a release, and only the press throws, so there is one report.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), text);

    // The event loop is still delivering events.
    QPushButton button(QStringLiteral("ok"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(spy.count(), 1);
}

TEST(Guarded, ReportsTheSlotsErrorWithTheCallersFrames)
{
    kelo::UncaughtHook hook(false);
    QSignalSpy spy(&hook, &kelo::UncaughtHook::exception_raised);
    QPushButton button;
    int calls = 0;
    // The wrapper catches what the slot throws before it can travel back into Qt's signal code.
    // Both clicks therefore reach the slot, and each makes its own report.
    QObject::connect(&button, &QPushButton::clicked, &button, kelo::guarded("Test::on_clicked", [&calls] {
        ++calls;
        throw kelo::Error("cannot do that");
    }));

    button.click();
    button.click();

    EXPECT_EQ(calls, 2);
    ASSERT_EQ(spy.count(), 2);
    const QString text = spy.at(0).at(0).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n  in Test::on_clicked\nError: cannot do that"))) << text.toStdString();
#if __has_include(<execinfo.h>)
    // The trace shows how the slot was reached: through the button's signal.
    EXPECT_TRUE(text.contains(QStringLiteral("QAbstractButton::clicked"))) << text.toStdString();
#endif
}

TEST(Guarded, PassesTheSignalsArgumentsTheSlotTakes)
{
    QPushButton button;
    // Needed for the signal: toggle() does nothing on a button that is not checkable.
    button.setCheckable(true);
    std::vector<bool> seen;
    int bare_calls = 0;
    QObject::connect(&button, &QPushButton::toggled, &button,
                     kelo::guarded("Test::on_toggled", [&seen](bool on) { seen.push_back(on); }));
    QObject::connect(&button, &QPushButton::toggled, &button,
                     kelo::guarded("Test::on_any", [&bare_calls] { ++bare_calls; }));
    button.toggle();
    button.toggle();
    // The button starts unchecked, so two toggles give true and then false. The second slot takes
    // no argument and is still called both times.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(bare_calls, 2);
}

TEST(ShowExceptionBox, LeadsWithTheErrorAsPlainTextAndKeepsTheTraceAsDetails)
{
    kelo::MessageBoxAnswers boxes;
    // The message itself has two lines, so cutting the text at its last newline would leave just
    // "second line". The angle brackets could pass for markup, hence the check for plain text
    // below.
    kelo::show_exception_box(QStringLiteral("Traceback:\n  QList<int>\nError: x <b>\nsecond line"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.texts().front(), QStringLiteral("Error: x <b>\nsecond line"));
    EXPECT_EQ(boxes.shown().front().detailed_text,
              QStringLiteral("Traceback:\n  QList<int>\nError: x <b>\nsecond line"));
    EXPECT_EQ(boxes.shown().front().icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.shown().front().text_format, Qt::PlainText);
}

TEST(ShowExceptionBox, SaysWhereTheLogIs)
{
    QTemporaryDir data;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    kelo::MessageBoxAnswers boxes;
    kelo::show_exception_box(QStringLiteral("Traceback:\n  f\nError: x"));
    // Asked for while the variable still points to the temporary folder, as it did when the box
    // was shown.
    const QString folder = kelo::log_folder();
    // Restored before the first ASSERT, which could leave the test early and let the changed
    // variable reach later tests.
    qputenv("XDG_DATA_HOME", saved);

    ASSERT_EQ(boxes.shown().size(), 1u);
    // The folder the log is written to, below the user's data folder.
    EXPECT_TRUE(folder.startsWith(data.path() + "/")) << folder.toStdString();
    EXPECT_EQ(boxes.shown().front().informative_text, "The log, kelo.log, is in " + folder + ".");
}

// A trace of `lines` frames, as long traces are.
QString long_trace(const QString& error, int lines)
{
    // With lines = 60 the result has 62 lines: this heading, 60 frames and the error, which gets
    // no newline after it.
    QString text = QStringLiteral("Traceback (most recent call last):\n");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("  kelo_ui_tests: kelo::SomeClass::some_function_with_a_long_name_%1()\n").arg(i);
    return text + error;
}

QRect available_screen()
{
    // The available geometry leaves out panels and docks, so a box inside it is not covered by
    // them.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(ShowExceptionBox, AnErrorWhileTheBoxIsOpenJoinsItInsteadOfStackingAnotherBox)
{
    // The callback reports the second error while the call below is still showing the first.
    kelo::test::BoxWatcher watcher([] { kelo::show_exception_box(long_trace(QStringLiteral("OSError: second"), 60)); });

    kelo::show_exception_box(long_trace(QStringLiteral("Error: first"), 60));

    ASSERT_EQ(watcher.boxes.size(), 1u);
    const auto& box = watcher.boxes.front();
    EXPECT_EQ(box.first_text, QStringLiteral("Error: first"));
    EXPECT_EQ(box.last_text, QStringLiteral("Error: first\n\nOSError: second"));
    EXPECT_TRUE(box.details.startsWith(QStringLiteral("Traceback")));
    EXPECT_TRUE(box.details.contains(QStringLiteral("Error: first\n\nTraceback")));
    EXPECT_TRUE(box.details.endsWith(QStringLiteral("OSError: second")));
    // Two long traces in one box: it still fits on the screen, button and all.
    EXPECT_TRUE(available_screen().contains(box.frame))
        << box.frame.x() << "," << box.frame.y() << " " << box.frame.width() << "x" << box.frame.height();
}

TEST(ShowExceptionBox, ABoxWithAVeryLongTextStaysWithinTheScreen)
{
    kelo::test::BoxWatcher watcher;
    // The 3000 letters have no space between them, so there is no word boundary to wrap at, and
    // 300 frames make the details long as well. Neither may be shortened to fit.
    QString wide = long_trace(QStringLiteral("Error: ") + QString(QStringLiteral("x")).repeated(3000), 300);

    kelo::show_exception_box(wide);

    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes.front().last_text, QStringLiteral("Error: ") + QString(QStringLiteral("x")).repeated(3000));
    EXPECT_EQ(watcher.boxes.front().details, wide);
    EXPECT_TRUE(available_screen().contains(watcher.boxes.front().frame));
}

TEST(UncaughtHook, TheErrorIsLoggedBeforeTheBoxWaitsForTheUser)
{
    kelo::test::LogCapture log;
    kelo::UncaughtHook hook;
    QStringList logged_when_shown;
    // Copies the log at the moment the box is up. Looking after report_uncaught returns could not
    // tell which came first.
    kelo::test::BoxWatcher watcher([&] { logged_when_shown = log.texts(QtCriticalMsg); });

    kelo::report_uncaught(QStringLiteral("Traceback (most recent call last):\n  here\nError: gone"));

    ASSERT_EQ(watcher.boxes.size(), 1u);
    ASSERT_EQ(logged_when_shown.size(), 1);
    EXPECT_EQ(logged_when_shown.front(), QStringLiteral("Uncaught error:\nTraceback (most recent call last):\n  here\n"
                                                        "Error: gone"));
}

// A function of the program that no library could name: it is in no dynamic
// symbol table, only in the program file's own.
[[gnu::noinline]] QString trace_from_a_local_function()
{
    // Kept out of line so that it has a stack frame of its own for the trace to name.
    return kelo::capture_stack_trace();
}

TEST(CaptureStackTrace, ShowsFunctionNamesAndNeverBareAddresses)
{
    const QString trace = trace_from_a_local_function();

#if __has_include(<execinfo.h>)
    EXPECT_FALSE(trace.contains(QStringLiteral("+0x"))) << trace.toStdString();
    // The program's own functions are named, local ones included.
    EXPECT_TRUE(trace.contains(QStringLiteral("testing::Test::Run()"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("(anonymous namespace)::trace_from_a_local_function()")))
        << trace.toStdString();
#endif
    // Holds with or without execinfo.h. An empty trace fails too, since splitting it yields one
    // empty line.
    for (const QString& line : trace.split(QLatin1Char('\n')))
        EXPECT_TRUE(line.startsWith(QStringLiteral("  ")) && line.contains(QStringLiteral(": "))) << line.toStdString();
}

} // namespace
