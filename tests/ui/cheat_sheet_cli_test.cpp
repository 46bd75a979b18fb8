// "kelo-cli export --pdf" against kelo-sim in its own process: the cheat-sheet program kelo-cli runs for it draws
// the pages the window's File → "Export cheat sheet..." draws, with no display at all.

#include "core/devices/discovery.h"
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "support/sim_process.h"
#include "support/test_definitions.h"
#include "ui/export/cheat_sheet.h"
#include "ui/support/pdf_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kelo {
namespace {

using test::run_pdf_tool;

// Answers the trimmed rest of the line that follows `field` and a colon in pdfinfo's output.
// Without such a line it answers the whole output, so a comparison that fails prints what pdfinfo
// said.
QString pdf_info(const QString& file, const char* field)
{
    const QString info = run_pdf_tool(QStringLiteral("pdfinfo"), {file});
    const QString key = QLatin1String(field) + QLatin1Char(':');
    const qsizetype at = info.indexOf(key);
    return at < 0 ? info : info.mid(at + key.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Giving the same number to -f and -l limits pdftotext to that one page, and the final "-" sends
// the text to standard output instead of a file.
QString page_text(const QString& file, int page)
{
    return run_pdf_tool(QStringLiteral("pdftotext"),
                        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                         QStringLiteral("-layout"), file, QStringLiteral("-")});
}

struct CliRun {
    // Stays -1 when the program could not be started or did not finish in time; cli() sets -2 for
    // a crash, so neither can pass for an exit code the tests expect.
    int rc = -1;
    QString out;
    QString err;
};

class CheatSheetCli : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty()) << "poppler-utils (scripts/setup)";
        // The simulator puts its device into this folder, so it has to exist before sim_.start().
        ASSERT_TRUE(QDir().mkpath(root_.filePath("devices")));
        // Two rows of three keys: each layer of the keymap below therefore lists six codes.
        const QString definition =
            write("definition.json",
                  QByteArray::fromStdString(test::grid_definition(2, 3, test::all_positions(2, 3), true).dump()));
        // Layer 1 all KC_TRNS and layer 2 all KC_NO are left out; layer 3 has a masked and a tap-hold key.
        const QString keymap = write("keymap.json", "[[4, 5, 6, 7, 8, 9], [1, 1, 1, 1, 1, 1], [0, 0, 0, 0, 0, 0],"
                                                    " [\"0x0214\", \"0x421A\", 1, 1, 1, 1]]");
        // Macro 0 taps KC_A, macro 1 types "hi".
        ASSERT_TRUE(
            sim_.start(root_.filePath("devices/kb"), {"--definition", definition, "--layers", "4", "--keymap", keymap,
                                                      "--macros", "2", "--macro-content", "0101040068690000",
                                                      "--tap-dance", "0", "--combos", "0", "--key-overrides", "0"}))
            << sim_.error().toStdString();
    }

    // Answers the full path, ready for a command line. The file is closed when `file` goes out of
    // scope, so its content is on disk before the caller starts a program that reads it. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    QString write(const QString& name, const QByteArray& content)
    {
        QFile file(root_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // kelo-cli as a user starts it over ssh: a login session (its runtime folder), no display, no platform asked for.
    CliRun cli(const QStringList& args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test runner's own display or platform would otherwise be inherited, and the export
        // would no longer prove that it works without one.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // The folder SetUp() started the simulator in; window_export() opens the same one, so both
        // sheets come from one keyboard.
        env.insert(QStringLiteral("KELO_VHID_DIR"), root_.filePath("devices"));
        // In an AddressSanitizer build a leak report would change the exit code and the error
        // output, which the tests compare. Other builds ignore the variable.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KELO_BINARY_DIR "/src/cli/kelo-cli"), args);
        CliRun run;
        // Also false when the program did not start. The defaults of CliRun are answered then, and
        // the test fails on rc.
        if (!process.waitForFinished(120000))
            return run;
        // An exit code means something only after a normal exit.
        run.rc = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    // The window's export of the same keyboard: the device's title and the page size where the user lives.
    QString window_export(const QString& file)
    {
        // The backend is global: it is set before the search for devices and taken away only after
        // the device opened through it is closed.
        set_hid_backend(std::make_shared<VirtualBackend>(root_.filePath("devices")));
        const DeviceList devices =
            find_kelo_devices(nlohmann::ordered_json::object(), std::nullopt, std::nullopt, true);
        EXPECT_EQ(devices.size(), 1u);
        QByteArray pdf;
        // The EXPECT above does not stop the function. With no device or several, an empty file is
        // written and the comparison of the sheets fails instead of front() being called on an
        // empty list.
        if (devices.size() == 1) {
            devices.front()->open(std::nullopt);
            const auto* keyboard = dynamic_cast<KeloKeyboard*>(devices.front().get());
            EXPECT_NE(keyboard, nullptr);
            if (keyboard)
                pdf = cheat_sheet_pdf(*keyboard->keyboard(), keyboard->title(), local_page_size());
            devices.front()->close();
        }
        set_hid_backend(nullptr);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pdf);
        return file;
    }

    // Declared before sim_ and so destroyed after it: the simulator is gone before its folder is
    // removed.
    QTemporaryDir root_;
    QTemporaryDir runtime_;
    test::SimProcess sim_;
};

TEST_F(CheatSheetCli, ThePagesOfTheWindowsExportWithoutADisplay)
{
    const QString sheet = root_.filePath("sheet.pdf");
    const CliRun run = cli({"export", "--pdf", sheet});
    ASSERT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("saved the cheat sheet of %1 to %2 (3 pages)\n").arg(QLatin1String("Kelo Grid"), sheet))
        << run.out.toStdString();

    ASSERT_EQ(pdf_info(sheet, "Pages"), "3");
    const QString first = page_text(sheet, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("\u2014 layer 0"))) << first.toStdString();
    const QString second = page_text(sheet, 2);
    // Page 2 shows layer 3, since layers 1 and 2 get no page.
    EXPECT_TRUE(second.contains(QStringLiteral("\u2014 layer 3"))) << second.toStdString();
    // Code 0x0214 gives "LSft" and "Q", code 0x421A gives "LT 2" and "W".
    for (const char* legend : {"LSft", "Q", "LT 2", "W"})
        EXPECT_TRUE(second.contains(QLatin1String(legend))) << legend << "\n" << second.toStdString();
    const QString macros = page_text(sheet, 3);
    EXPECT_TRUE(macros.contains(QLatin1String("M0: [[\"tap\", \"KC_A\"]]"))) << macros.toStdString();
    EXPECT_TRUE(macros.contains(QLatin1String("M1: [[\"text\", \"hi\"]]"))) << macros.toStdString();

    const QString window = window_export(root_.filePath("window.pdf"));
    EXPECT_EQ(pdf_info(sheet, "Page size"), pdf_info(window, "Page size"));
    // Stops here unless both sheets have the three pages the loop reads.
    ASSERT_EQ(pdf_info(window, "Pages"), "3");
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(page_text(sheet, page), page_text(window, page)) << "page " << page;
}

// A file that cannot be written is said as kelo-cli says it and leaves nothing behind; wrong arguments are refused
// by kelo-cli itself.
TEST_F(CheatSheetCli, AFileThatCannotBeWrittenAndWrongArguments)
{
    // `rc` is 1 when the export fails and 2 when the arguments are refused. Only the start of the
    // error output is compared, which leaves room for the system's reason or the rest of the usage
    // text.
    struct Case {
        QStringList args;
        int rc;
        QString err_starts;
    };
    const QString unwritable = root_.filePath("no/such/folder/sheet.pdf");
    const Case cases[] = {
        {{"export", "--pdf", unwritable}, 1, "kelo-cli export: cannot write " + unwritable + ": "},
        {{"export", "--pdf", root_.filePath("devices")},
         1,
         "kelo-cli export: cannot write " + root_.filePath("devices") + ": it is not a regular file"},
        {{"export", "--pdf"}, 2, "usage: kelo-cli export "},
        {{"export", "--pdf", "--qmk-json", root_.filePath("both")}, 2, "usage: kelo-cli export "},
        {{"export", "--pdf=yes", root_.filePath("x.pdf")}, 2, "kelo-cli export: unexpected value after '--pdf'\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.rc, c.rc) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.err_starts)) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << what << "\n" << run.out.toStdString();
    }
    // The first folder of the unwritable path: its absence shows that no parent folders were made
    // for the sheet.
    EXPECT_FALSE(QFile::exists(root_.filePath("no")));
    EXPECT_FALSE(QFile::exists(root_.filePath("both")));
    // The folder given as the target was not replaced by a file.
    EXPECT_TRUE(QFileInfo(root_.filePath("devices")).isDir());
}

} // namespace
} // namespace kelo
