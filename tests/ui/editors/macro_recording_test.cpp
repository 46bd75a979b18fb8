/*
 * Drives a MacroRecorder placed in an EditorFixture and checks what its tabs, its recorder window
 * and the recorded actions look like during and after a recording. Keys come either from a fake
 * source the test feeds by hand or from a child process running a shell script, so the line format
 * the child speaks is covered too. A test opens the editor, emits record on a tab with an append
 * flag, feeds or awaits keys, stops through a button and compares the tab's actions. The tests at
 * the end leave the editor out and check which command LinuxKeyEventSource would launch.
 */
#include "ui/editors/macro/macro_recorder.h"

#include "ui/editors/macro/macro_tab.h"
#include "ui/macro_recorder/linux_recorder_source.h"
#include "ui/macro_recorder/recorder_window.h"
#include "ui/support/editor_fixture.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kelo::ActionDown;
using kelo::ActionTap;
using kelo::ActionText;
using kelo::ActionUp;
using kelo::LinuxKeyEventSource;
using kelo::Macro;
using kelo::MacroRecorder;
using kelo::MacroTab;
using kelo::test::EditorFixture;

// Built from the source directory set at compile time, so the tests do not depend on the working
// directory. The script is handed to /bin/sh as an argument and needs no execute permission of its
// own.
const QString STANDIN = QStringLiteral(KELO_SOURCE_DIR "/tests/ui/macro_recorder/standin_recorder.sh");

// The operating system's key reporting as a test drives it.
class FakeKeySource : public kelo::KeyEventSource {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Emits straight from the test, without an event loop in between. The test that uses it clicks
    // Stop right after typing and relies on both events having been handled by then.
    void type(const QString& type, const QString& name) { emit key_event(type, name); }
    int starts = 0;
    int stops = 0;
};

// Three macros give the recording tab 1 a neighbour on either side, which is what the test of
// disabled tabs needs. `buffer` is what the macro memory holds when the keyboard is opened.
kelo::sim::SimOptions keyboard_with(const QByteArray& buffer)
{
    kelo::sim::SimOptions options = EditorFixture::demo_keyboard();
    options.macro_count = 3;
    options.macro_memory = 200;
    options.macro_buffer = buffer;
    return options;
}

// The recorder child, played by the stand-in: it reports `lines` and waits for "q".
std::unique_ptr<LinuxKeyEventSource> standin(const QStringList& lines)
{
    // Each line travels as an argument of its own, so a key name with a space such as "down:left
    // shift" reaches the script whole, with no quoting.
    return std::make_unique<LinuxKeyEventSource>(QStringLiteral("/bin/sh"), QStringList{STANDIN} + lines, 10000);
}

// Holds one editor at a time. open() has to run before the other helpers, since they go through
// `editor`, which is null until then. References taken from an earlier open() must not be used
// after the next one, because the fixture they belong to is gone.
class MacroRecordingTest : public testing::Test {
protected:
    MacroRecorder& open(std::unique_ptr<kelo::KeyEventSource> source, const QByteArray& buffer = {})
    {
        // The fixture in place goes first: what it installs for its life (answers to boxes) nests.
        fixture.reset();
        // Assigning alone would build the new fixture before destroying the old one, so without
        // the reset above two would be alive at once.
        fixture = std::make_unique<EditorFixture>(keyboard_with(buffer));
        // The source is moved into the editor; a test that still needs it takes a raw pointer
        // beforehand. A null source is allowed and gives an editor without a recorder.
        editor = &fixture->place(new MacroRecorder(std::move(source)));
        return *editor;
    }
    MacroTab& tab(int index) const { return *editor->macro_tabs()[static_cast<size_t>(index)]; }
    // Counts the recorder's events from now on into `keystrokes`; returns the count so far (0).
    int count_keystrokes()
    {
        // The connected lambda keeps its own share of the counter. A later call makes a new
        // counter, so events of an older connection cannot add to the new count.
        keystrokes = std::make_shared<int>(0);
        QObject::connect(editor->recorder(), &kelo::RecorderWindow::keystroke,
                         [counter = keystrokes](const kelo::Keystroke&) { ++*counter; });
        return *keystrokes;
    }

    LinuxKeyEventSource& linux_source() const
    {
        // Casting to a reference throws std::bad_cast when the editor was opened with another kind
        // of source. An editor opened without a source has no recorder() to go through.
        return dynamic_cast<LinuxKeyEventSource&>(*editor->recorder()->source());
    }

    std::unique_ptr<EditorFixture> fixture;
    MacroRecorder* editor = nullptr;
    std::shared_ptr<int> keystrokes;
};

TEST_F(MacroRecordingTest, WithoutARecorderThereIsNoRecordButton)
{
    open(nullptr);
    // isHidden() reports the button's own hidden flag, whereas isVisible() would also be false for
    // a shown button on a page that is not in front.
    EXPECT_TRUE(tab(0).btn_record()->isHidden());
    EXPECT_TRUE(tab(0).btn_record_stop()->isHidden());
    EXPECT_EQ(editor->recorder(), nullptr);
}

// Counts the windows of their own that buttons open: a button shown before it has a parent is one.
class ButtonWindowWatcher : public QObject {
public:
    int shown = 0;

protected:
    // Installed on the application, so it sees the events of widgets it knows nothing about; the
    // cast gives null for whatever is not a button.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (event->type() == QEvent::Show && button && button->isWindow())
            ++shown;
        // Returning false lets the event go on to its receiver, so watching does not change what
        // is shown.
        return false;
    }
};

TEST_F(MacroRecordingTest, MakingAPageOpensNoWindowForItsButtons)
{
    open(std::make_unique<FakeKeySource>());
    ButtonWindowWatcher watcher;
    // Installed after open(), so widgets shown while the editor was being placed are not counted,
    // only those from here on.
    qApp->installEventFilter(&watcher);
    // One page made while off screen, one made by being shown.
    EXPECT_FALSE(tab(2).btn_record()->isHidden());
    editor->tabs()->setCurrentIndex(1);
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.shown, 0);
    // isVisible() fits here because tab 1 is now the page in front; it also demands that every
    // parent is shown.
    EXPECT_TRUE(tab(1).btn_record()->isVisible());
    EXPECT_FALSE(tab(1).btn_record_stop()->isVisible());
}

TEST_F(MacroRecordingTest, RecordingShowsOnlyStopAndDisablesTheOtherMacros)
{
    auto source = std::make_unique<FakeKeySource>();
    // Taken before the move. The pointer stays good as long as the editor that owns the source
    // does.
    FakeKeySource* keys = source.get();
    open(std::move(source));
    EXPECT_FALSE(tab(1).btn_record()->isHidden());

    // Emitting the signal skips the record button and goes straight to the editor's handling. The
    // flag is the append mode: false replaces the macro, true adds to it.
    emit tab(1).record(&tab(1), false);
    ASSERT_TRUE(editor->recording());
    EXPECT_EQ(keys->starts, 1);
    EXPECT_FALSE(editor->tabs()->tabBar()->isTabEnabled(0));
    EXPECT_TRUE(editor->tabs()->tabBar()->isTabEnabled(1));
    EXPECT_FALSE(editor->tabs()->tabBar()->isTabEnabled(2));
    // The casts give the list a single element type, which a braced list in a range-for needs.
    for (QWidget* hidden :
         {static_cast<QWidget*>(tab(1).btn_record()), static_cast<QWidget*>(tab(1).btn_add()),
          static_cast<QWidget*>(tab(1).btn_tap_enter()), static_cast<QWidget*>(tab(1).btn_text_window())})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(tab(1).btn_record_stop()->isHidden());

    // The recorder window sits at the top of the screen, centred.
    kelo::RecorderWindow& window = *editor->recorder();
    EXPECT_TRUE(window.isVisible());
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(window.y(), 0);
    // Whole-number rounding can put the two centres one pixel apart. On a screen 1920 wide,
    // area.center().x() is (0 + 1919) / 2 = 959, while a window 400 wide at x = 760 has its middle
    // at 760 + 200 = 960.
    EXPECT_LE(std::abs(window.x() + window.width() / 2 - area.center().x()), 1);

    keys->type("down", "a");
    keys->type("up", "a");
    // Stops from the recorder window; other tests stop with the tab's own button, and both ways
    // have to end the recording.
    window.stop_button()->click();
    EXPECT_FALSE(editor->recording());
    EXPECT_EQ(keys->stops, 1);
    EXPECT_FALSE(window.isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(editor->tabs()->tabBar()->isTabEnabled(i));
    EXPECT_FALSE(tab(1).btn_record()->isHidden());
    EXPECT_FALSE(tab(1).btn_add()->isHidden());
    EXPECT_TRUE(tab(1).btn_record_stop()->isHidden());
    // Down and up of one letter join into a tap. A single letter stays a tap and does not turn
    // into text, unlike the run of three in the test below.
    EXPECT_EQ(tab(1).actions(), (Macro{ActionTap({"KC_A"})}));
    EXPECT_EQ(editor->tabs()->tabText(1), "M1*");
}

// One row of the table: `lines` are what the child prints, each as direction, colon and key name,
// and `expected` is the macro they must end up as.
struct RecordingCase {
    const char* name;
    QStringList lines;
    Macro expected;
};

TEST_F(MacroRecordingTest, WhatIsTypedThroughTheChildBecomesCompactActions)
{
    // Letters typed one after another become text, but a held shift keeps them as separate down,
    // tap and up actions. Function keys have no text form, so their taps gather in one action with
    // two keycodes.
    const RecordingCase cases[] = {
        {"three letters make one text", {"down:a", "up:a", "down:b", "up:b", "down:c", "up:c"}, {ActionText("abc")}},
        {"shift around a stays keys",
         {"down:left shift", "down:a", "up:a", "up:left shift"},
         {ActionDown({"KC_LSHIFT"}), ActionTap({"KC_A"}), ActionUp({"KC_LSHIFT"})}},
        {"auto-repeat is one tap", {"down:a", "down:a", "down:a", "up:a"}, {ActionTap({"KC_A"})}},
        {"f1 then f2 is one tap row", {"down:f1", "up:f1", "down:f2", "up:f2"}, {ActionTap({"KC_F1", "KC_F2"})}},
        {"keys without a keycode and broken lines are dropped",
         {"down:keypad 1", "up:keypad 1", "down:right alt", "garbage", ":a", "sideways:a", "down:page up",
          "up:page up"},
         {ActionTap({"KC_PGUP"})}},
    };
    for (const RecordingCase& c : cases) {
        open(standin(c.lines));
        emit tab(0).record(&tab(0), false);
        // The stand-in has written its lines once the last one has arrived; the events are counted as they come.
        int expected_lines = 0;
        // Only lines that keystroke_for accepts are awaited, since waiting for the dropped ones
        // would run into the time limit. The split is at the first colon: "down:left shift" gives
        // "down" and "left shift", while "garbage" gives an empty key name.
        for (const QString& line : c.lines)
            expected_lines +=
                kelo::RecorderWindow::keystroke_for(line.section(':', 0, 0), line.section(':', 1)).has_value();
        // Has to be connected before the wait below lets events in; one handled earlier would be
        // absent from the count and the wait would fail.
        const int seen = count_keystrokes();
        EXPECT_TRUE(QTest::qWaitFor([&] { return *keystrokes >= expected_lines; }, 10000)) << c.name << seen;
        tab(0).btn_record_stop()->click();

        EXPECT_EQ(tab(0).actions(), c.expected) << c.name;
        // The child got "q" and ended by itself.
        EXPECT_EQ(linux_source().exit_code(), std::optional<int>(0)) << c.name;
        EXPECT_TRUE(fixture->boxes.shown().empty()) << c.name;
    }
}

TEST_F(MacroRecordingTest, AnEmptyRecordingClearsOrKeepsTheMacroByMode)
{
    // M0 holds a tap of KC_A.
    const QByteArray buffer = QByteArray::fromHex("010104000000");
    for (const bool append : {false, true}) {
        open(standin({}), buffer);
        // Makes sure the macro was really loaded, as the append case would otherwise compare
        // against a wrong start.
        ASSERT_EQ(tab(0).actions(), (Macro{ActionTap({"KC_A"})}));
        emit tab(0).record(&tab(0), append);
        tab(0).btn_record_stop()->click();
        // A recording that ran but caught no keys still counts: replacing leaves M0 empty,
        // appending leaves its tap alone.
        EXPECT_EQ(tab(0).actions(), append ? (Macro{ActionTap({"KC_A"})}) : Macro{}) << append;
    }
}

TEST_F(MacroRecordingTest, AppendingAddsAfterTheRowsThatAreThere)
{
    open(standin({"down:b", "up:b", "down:c", "up:c"}), QByteArray::fromHex("010104000000"));
    emit tab(0).record(&tab(0), true);
    count_keystrokes();
    // Four lines make four events. Stopping sooner could cut the recording short and leave only
    // part of "bc".
    ASSERT_TRUE(QTest::qWaitFor([&] { return *keystrokes >= 4; }, 10000));
    editor->recorder()->stop_button()->click();
    // Only the new keys are compacted together. The tap of KC_A that was there stays a row of its
    // own and does not merge into "abc".
    EXPECT_EQ(tab(0).actions(), (Macro{ActionTap({"KC_A"}), ActionText("bc")}));
}

TEST_F(MacroRecordingTest, AChildThatNeverStartsIsExplainedAndRecordsNothing)
{
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        QString message_start;
    };
    // The first program does not exist, so nothing can be launched; the second does run but
    // reports a refusal. Both must end in the same idle state with one message.
    const Case cases[] = {
        {"pkexec missing", QStringLiteral("/nonexistent/pkexec"), {}, "Recording could not start: /nonexistent/pkexec"},
        {"authentication refused",
         QStringLiteral("/bin/sh"),
         {STANDIN, QStringLiteral("--refuse")},
         "Recording could not start: the authentication was refused"},
    };
    for (const Case& c : cases) {
        open(std::make_unique<LinuxKeyEventSource>(c.program, c.arguments, 10000), QByteArray::fromHex("010104000000"));
        QElapsedTimer timer;
        // Started before record, so time spent blocking inside that call counts too, which the
        // limit of qWaitFor would not cover.
        timer.start();
        emit tab(0).record(&tab(0), false);
        // The window goes back to idle by itself once the child is known not to run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->recording(); }, 10000)) << c.name;
        EXPECT_LT(timer.elapsed(), 10000) << c.name;
        ASSERT_EQ(fixture->boxes.shown().size(), 1u) << c.name;
        EXPECT_TRUE(fixture->boxes.texts()[0].startsWith(c.message_start)) << fixture->boxes.texts()[0].toStdString();
        // Nothing was recorded, so "Replace everything" replaced nothing: the macro is as it was.
        EXPECT_EQ(tab(0).actions(), (Macro{ActionTap({"KC_A"})})) << c.name;
        EXPECT_FALSE(tab(0).btn_record()->isHidden()) << c.name;
        EXPECT_FALSE(editor->recorder()->isVisible()) << c.name;
    }
}

TEST(LinuxKeyEventSource, StartsItselfThroughPkexecOrTheAppImage)
{
    LinuxKeyEventSource source;
    EXPECT_EQ(source.program(), "pkexec");
    // A value inherited from the surroundings of the test run would otherwise decide the result.
    qunsetenv("APPIMAGE");
    // The test program has no helper beside it.
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(),
              (QStringList{QCoreApplication::applicationFilePath(), "--linux-recorder"}));
    // The space in the path checks that it stays one argument. The variable is read at each call,
    // as the changed answer shows.
    qputenv("APPIMAGE", "/opt/Kelo x86_64.AppImage");
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(), (QStringList{"/opt/Kelo x86_64.AppImage", "--linux-recorder"}));
    qunsetenv("APPIMAGE");
}

// Where the small key reader is found: beside the program in a build tree, in ../libexec/kelo when installed.
TEST(LinuxKeyEventSource, StartsTheKeyReaderHelperWhereverItIsInstalled)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Creates a small script with its parent directories and returns its canonical path, so the
    // comparisons hold even if the temporary directory is reached through a symbolic link.
    const auto make = [&](const QString& relative, bool executable) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner);
        return QFileInfo(path).canonicalFilePath();
    };
    const QString installed_program = make(QStringLiteral("usr/bin/kelo"), true);
    // With no helper installed yet, the program starts itself with a flag. Once the helper exists
    // two lines down, it is started alone and without the flag.
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(installed_program, QString()),
              (QStringList{installed_program, "--linux-recorder"}));
    const QString installed_helper = make(QStringLiteral("usr/libexec/kelo/kelo-recorder"), true);
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(installed_program, QString()), QStringList{installed_helper});

    const QString built_program = make(QStringLiteral("build/src/app/kelo"), true);
    make(QStringLiteral("build/src/app/kelo-recorder"), false);
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(built_program, QString()),
              (QStringList{built_program, "--linux-recorder"}))
        << "a helper that cannot be run is passed over";
    // The same path, now executable, changes the answer, so the lookup is made afresh for each
    // call.
    const QString built_helper = make(QStringLiteral("build/src/app/kelo-recorder"), true);
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(built_program, QString()), QStringList{built_helper});
    // An AppImage carries everything inside itself.
    EXPECT_EQ(LinuxKeyEventSource::child_arguments(built_program, QStringLiteral("/opt/Kelo.AppImage")),
              (QStringList{"/opt/Kelo.AppImage", "--linux-recorder"}));
}

} // namespace
