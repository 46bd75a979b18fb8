/*
 * Exercises the kelo-cli commands that save, compare and restore layout files, along with info and
 * reboot-bootloader, on simulated keyboards. A test plugs a keyboard, runs commands in-process,
 * and then checks the printed text, the exit status, the files on disk and the simulator's state.
 * The simulator logs the requests it receives, and filtering that log for writes shows whether a
 * command touched the keyboard at all. Layout files named by a test and automatic backups live in
 * two separate temporary folders, so backups can be counted on their own.
 */
#include "cli/console_input.h"
#include "core/hid/transport.h"
#include "core/protocol/constants.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/file_size_limit.h"
#include "support/non_regular_files.h"
#include "support/qt_print.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using Json = nlohmann::ordered_json;

// The requests among `log` that change something on the keyboard.
std::vector<QByteArray> writes(const std::vector<sim::SimRequest>& log)
{
    std::vector<QByteArray> out;
    for (const auto& request : log) {
        // The first byte of the report comes before the command, so it is dropped and message[0]
        // is the command byte.
        const QByteArray message = request.report.mid(1);
        // QByteArray holds plain char, which may be signed. Without the cast a byte such as 0xfe
        // could compare as -2 and match no command constant.
        const auto command = static_cast<uint8_t>(message[0]);
        const auto sub = static_cast<uint8_t>(message[1]);
        // Among the dynamic entry operations the even numbers count as writes, except the one that
        // asks for the number of entries.
        const bool write = command == CMD_VIA_SET_KEYCODE || command == CMD_VIA_SET_KEYBOARD_VALUE ||
                           command == CMD_VIA_MACRO_SET_BUFFER || command == CMD_VIA_LIGHTING_SET_VALUE ||
                           (command == CMD_VIA_KELO_PREFIX &&
                            (sub == CMD_KELO_SET_ENCODER || sub == CMD_KELO_QMK_SETTINGS_SET ||
                             (sub == CMD_KELO_DYNAMIC_ENTRY_OP && static_cast<uint8_t>(message[2]) % 2 == 0 &&
                              static_cast<uint8_t>(message[2]) != DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES)));
        if (write) {
            out.push_back(message);
        }
    }
    return out;
}

// kelo-cli backup, restore and reboot-bootloader against keyboards of the
// in-process simulator; automatic backups go below a temporary data folder.
class LayoutFileCommands : public testing::Test {
protected:
    LayoutFileCommands()
    {
        previous_data_home_ = qgetenv("XDG_DATA_HOME");
        // Must be set before a command runs, or automatic backups would go to the real data folder
        // of whoever runs the tests.
        qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
        set_hid_backend(backend_);
    }
    ~LayoutFileCommands() override
    {
        set_hid_backend(nullptr);
        // The temporary folder is deleted with the fixture, so the variable must not go on
        // pointing at it.
        qputenv("XDG_DATA_HOME", previous_data_home_);
    }

    // Plugs a board of 2 rows, 3 columns and 2 layers, 12 keycodes in all, unlocked and with the
    // given ID. Tests with two keyboards tell them apart by path.
    std::shared_ptr<sim::SimKeyboard> plug(const QByteArray& path, uint64_t id,
                                           const std::function<void(sim::SimOptions&)>& adjust = {})
    {
        sim::SimOptions options;
        options.path = path;
        options.definition =
            QByteArray::fromStdString(test::grid_definition(2, 3, test::all_positions(2, 3), true, 1).dump());
        options.layers = 2;
        options.keyboard_id = id;
        options.unlocked = true;
        // Runs after the defaults are set, so a test can override any of them. An empty function
        // is skipped, since calling one would throw.
        if (adjust) {
            adjust(options);
        }
        return backend_->plug(options);
    }

    QString file(const QString& name) const { return files_.filePath(name); }

    // Every layout file below the data folder.
    QStringList backups() const
    {
        QStringList found;
        // Searches subfolders too, because the backups are not directly in the data folder.
        QDirIterator it(data_home_.path(), {"*.klt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    }

    QTemporaryDir data_home_;
    // Kept apart from data_home_ so that files a test writes itself are not counted by backups().
    QTemporaryDir files_;
    QByteArray previous_data_home_;
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
};

// The keymap and encoders already match the file and are not sent again. The QMK settings are
// written even when they are equal, one request for each.
TEST_F(LayoutFileCommands, ABackupRestoredOntoItsKeyboardWritesOnlyTheSettings)
{
    const auto sim = plug("/sim/a", 42);

    const auto backup = run_cli_captured({"backup", file("a.klt")});
    ASSERT_EQ(backup.rc, 0) << backup.err.toStdString();
    EXPECT_EQ(backup.out, "saved the layout of Kelo Simulated Keyboard to " + file("a.klt") + "\n");
    // Drops the requests made by the backup, so that the log checked below belongs to the restore
    // alone.
    sim->clear_request_log();

    const auto restore = run_cli_captured({"restore", file("a.klt")});

    ASSERT_EQ(restore.rc, 0) << restore.err.toStdString();
    const auto written = writes(sim->request_log());
    EXPECT_EQ(written.size(), sim->state().qmk_settings.entries.size());
    for (const QByteArray& message : written) {
        // The two leading bytes are the Kelo prefix and its subcommand, so a keymap or macro write
        // slipping in would fail here.
        EXPECT_EQ(message.left(2), QByteArray::fromHex("fe0b")) << message.toHex().toStdString();
    }
    const QStringList saved = backups();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(restore.out, "saved automatic backup of the current layout to " + saved[0] + "\nrestored " +
                               file("a.klt") + " onto Kelo Simulated Keyboard\n");
    EXPECT_TRUE(saved[0].contains("/backups/")) << saved[0].toStdString();
}

// What a restore would change, read from the keyboard: each section that differs with its changes, the rest
// said to be unchanged; the exit status as diff(1) gives it; a dry run that writes nothing.
TEST_F(LayoutFileCommands, DiffAndADryRunShowWhatARestoreWouldChangeAndWriteNothing)
{
    const auto sim = plug("/sim/a", 42);
    ASSERT_EQ(run_cli_captured({"backup", file("a.klt")}).rc, 0);

    const auto same = run_cli_captured({"diff", file("a.klt")});
    EXPECT_EQ(same.rc, 0) << same.out.toStdString() << same.err.toStdString();
    for (const char* line : {"Keymap: no change", "Encoders: no change", "Layout options: no change",
                             "Macros: no change", "Tap dance: no change", "QMK settings: no change"})
        EXPECT_TRUE(same.out.contains(QLatin1String(line))) << line << "\n" << same.out.toStdString();

    // Behind the file's back: a key of layer 1, the layout options and a setting.
    sim->state().keymap[static_cast<size_t>(1 * 2 * 3 + 1 * 3 + 2)] = 0x0005; // KC_B at layer 1, row 1, col 2
    // The file was saved with layout options 0, so the diff has to report 1 -> 0.
    sim->state().layout_options = 1;
    // A reference into the simulator's own map, so the assignment below changes what the keyboard
    // reports.
    auto& setting = sim->state().qmk_settings.entries.begin()->second;
    // Kept because the file still holds this value, and the expected text needs both the old and
    // the changed one.
    const uint32_t old_value = setting.value;
    setting.value = old_value + 7;
    sim->clear_request_log();

    const auto differs = run_cli_captured({"diff", file("a.klt")});
    // As with diff(1), status 1 means that differences were found, not that the command failed.
    EXPECT_EQ(differs.rc, 1) << differs.err.toStdString();
    // The arrow runs from what the keyboard holds to what the file would put there. The changed
    // key is index 1*6 + 1*3 + 2 = 11, the last of the twelve.
    EXPECT_TRUE(differs.out.contains("Keymap: 1 key changes\n  layer 1, row 1, col 2: KC_B -> "))
        << differs.out.toStdString();
    EXPECT_TRUE(differs.out.contains("Layout options: 1 value changes\n  1 -> 0")) << differs.out.toStdString();
    EXPECT_TRUE(differs.out.contains(QStringLiteral("QMK settings: 1 setting changes\n  %1: %2 -> %3")
                                         .arg(sim->state().qmk_settings.entries.begin()->first)
                                         .arg(old_value + 7)
                                         .arg(old_value)))
        << differs.out.toStdString();
    EXPECT_TRUE(differs.out.contains("Encoders: no change")) << differs.out.toStdString();
    EXPECT_FALSE(differs.out.contains("different keyboard")) << differs.out.toStdString();

    const auto dry = run_cli_captured({"restore", "--dry-run", file("a.klt")});
    EXPECT_EQ(dry.rc, 0) << dry.err.toStdString();
    // The dry run prints the same report as diff and then adds its own closing line.
    EXPECT_TRUE(dry.out.startsWith(differs.out)) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.endsWith("dry run: nothing was written\n")) << dry.out.toStdString();
    EXPECT_TRUE(writes(sim->request_log()).empty());
    // The automatic backup is part of a real restore, so a dry run must not leave one.
    EXPECT_TRUE(backups().isEmpty());

    ASSERT_EQ(run_cli_captured({"restore", file("a.klt")}).rc, 0);
    // Status 0 after the real restore proves that all the differences made above were undone.
    EXPECT_EQ(run_cli_captured({"diff", file("a.klt")}).rc, 0);

    // Another keyboard: said first. Trouble: 2, as diff says it.
    plug("/sim/b", 43);
    // Two keyboards are plugged from here on, so the commands have to name the one they mean.
    const auto other = run_cli_captured({"diff", "--device", "/sim/b", file("a.klt")});
    EXPECT_TRUE(other.out.startsWith("The file belongs to a different keyboard than ")) << other.out.toStdString();
    QFile bad(file("bad.klt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{not json");
    bad.close();
    const auto trouble = run_cli_captured({"diff", "--device", "/sim/a", file("bad.klt")});
    EXPECT_EQ(trouble.rc, 2);
    EXPECT_TRUE(trouble.err.startsWith("kelo-cli diff: ")) << trouble.err.toStdString();
    EXPECT_EQ(run_cli_captured({"diff"}).rc, 2);
}

// The simulated keyboard does not keep keymap writes here, so only the read-back after the restore
// can reveal the mismatch. That ends with status 3, unlike the 1 of a restore that is refused.
TEST_F(LayoutFileCommands, ARestoreTheKeyboardDoesNotKeepSaysSoAndExitsWithThree)
{
    const auto sim = plug("/sim/a", 42);
    ASSERT_EQ(run_cli_captured({"backup", file("a.klt")}).rc, 0);
    {
        // The inner block releases the lock before the restore begins to use the simulator.
        auto lock = sim->lock();
        // Makes the first key differ from the file. An identical keymap would not be written, and
        // nothing could then fail to stick.
        sim->state().keymap[0] = 0x1D;
        sim->state().keymap_read_only = true;
    }

    const auto restore = run_cli_captured({"restore", file("a.klt")});

    EXPECT_EQ(restore.rc, 3);
    const QStringList saved = backups();
    ASSERT_EQ(saved.size(), 1);
    // The message has to name the automatic backup, as that file is the way back to the earlier
    // layout.
    EXPECT_TRUE(restore.out.endsWith(file("a.klt") +
                                     " is not restored onto Kelo Simulated Keyboard: read back, the "
                                     "keyboard does not hold what was written in layout; the layout "
                                     "from before is in " +
                                     saved[0] + "\n"))
        << restore.out.toStdString();
}

// The two keyboards have different IDs, and the target starts with an empty keymap, so a restore
// is plain to see in its state.
TEST_F(LayoutFileCommands, AFileOfAnotherKeyboardIsRestoredOnlyAfterYes)
{
    const auto source = plug("/sim/a", 1, [](sim::SimOptions& options) { options.layout_options = 1; });
    ASSERT_EQ(run_cli_captured({"backup", "--device", "/sim/a", file("a.klt")}).rc, 0);
    const auto target =
        plug("/sim/b", 2, [](sim::SimOptions& options) { options.keymap = std::vector<uint16_t>(12, 0); });

    struct Answer {
        const char* typed;
        bool restored;
    };
    // The accepting answer comes last because it changes the target and leaves a backup. The
    // refusals before it must each find zero backups. Empty input counts as no.
    for (const Answer answer : {Answer{"n\n", false}, Answer{"", false}, Answer{"yes\n", true}}) {
        target->clear_request_log();
        // Supplies the typed answer for this one run, in place of a real console.
        cli::ScopedConsoleInput input(QString::fromLatin1(answer.typed));
        const auto result = run_cli_captured({"restore", "--device", "/sim/b", file("a.klt")});

        EXPECT_TRUE(result.out.startsWith("Saved keymap belongs to a different keyboard, are you sure you want to "
                                          "continue? [y/N] "))
            << result.out.toStdString();
        EXPECT_EQ(result.rc, answer.restored ? 0 : 1) << answer.typed;
        EXPECT_EQ(writes(target->request_log()).empty(), !answer.restored) << answer.typed;
        EXPECT_EQ(backups().size(), answer.restored ? 1 : 0) << answer.typed;
    }
    EXPECT_EQ(target->state().keymap, source->state().keymap);
    EXPECT_EQ(target->state().encoders, source->state().encoders);
    // The value 1 was set only on the source, so it can have come only from the file.
    EXPECT_EQ(target->state().layout_options, 1u);

    // --yes asks nothing.
    cli::ScopedConsoleInput no_answer(QString{});
    // The console input is empty here, which would count as a refusal if the question were still
    // asked.
    const auto forced = run_cli_captured({"restore", "--device", "/sim/b", "--yes", file("a.klt")});
    ASSERT_EQ(forced.rc, 0) << forced.err.toStdString();
    EXPECT_FALSE(forced.out.contains("different keyboard"));
}

TEST_F(LayoutFileCommands, AMalformedFileIsRefusedBeforeTheQuestion)
{
    plug("/sim/a", 1);
    QFile bad(file("bad.klt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Valid JSON with a required member left out, so it is the check of the content that refuses
    // it and not the parser.
    bad.write(R"({"layout": [], "encoder_layout": []})");
    bad.close();

    const auto result = run_cli_captured({"restore", file("bad.klt")});

    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.err, "kelo-cli restore: the layout file has no \"layout_options\"\n");
    // Empty output shows that the file was checked before the question was printed and before a
    // backup was made.
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(backups().isEmpty());
}

// One unknown keycode does not spoil the rest of the file. It is written as KC_NO and listed with
// its position, the key beside it is restored as given, and status 3 tells scripts that the result
// is not exact.
TEST_F(LayoutFileCommands, ARestoreListsWhatItDoesNotTakeAsItStandsAndExitsWithThree)
{
    const auto sim = plug("/sim/a", 42);
    QFile layout(file("odd.klt"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    // The uid matches the plugged keyboard, so no question about a different keyboard gets in the
    // way.
    layout.write(R"({"uid": 42, "layout": [[["KC_DOES_NOT_EXIST", "KC_B"]]], "encoder_layout": [],
                     "layout_options": -1})");
    layout.close();

    const auto result = run_cli_captured({"restore", file("odd.klt")});

    EXPECT_EQ(result.rc, 3) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith("not taken as the file has it:\n  layout[0][0][0]: \"KC_DOES_NOT_EXIST\" is "
                                      "not a keycode of this keyboard; written as KC_NO\nsaved automatic backup"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.endsWith(" onto Kelo Simulated Keyboard except as listed above\n"))
        << result.out.toStdString();
    EXPECT_EQ(sim->state().keymap[0], 0);
    EXPECT_EQ(sim->state().keymap[1], 0x05);

    const auto help = run_cli_captured({"restore", "--help"});
    EXPECT_EQ(help.rc, 0);
    EXPECT_TRUE(help.out.contains("3 restored, but parts of the file were not taken as they stand"))
        << help.out.toStdString();
}

// The keymap starts as zeros so that KC_Z in the file is a real change. Without one, an empty
// write log would prove little.
TEST_F(LayoutFileCommands, OnAFullDiskBackupAndRestoreFailAndWriteNothingToTheKeyboard)
{
    const auto sim = plug("/sim/a", 42, [](sim::SimOptions& options) { options.keymap = std::vector<uint16_t>(12); });
    QFile layout(file("z.klt"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write(R"({"uid": 42, "layout": [[["KC_Z"]]], "encoder_layout": [], "layout_options": -1})");
    layout.close();
    sim->clear_request_log();

    // Declared outside the block so that the results outlast the limit and the checks run after it
    // is lifted.
    test::CliResult backup;
    test::CliResult restore;
    {
        // Stands in for a full disk: no file can grow beyond 100 bytes, which is too small for a
        // layout of this keyboard.
        test::ScopedFileSizeLimit full(100);
        backup = run_cli_captured({"backup", file("b.klt")});
        restore = run_cli_captured({"restore", file("z.klt")});
    }

    EXPECT_EQ(backup.rc, 1);
    EXPECT_TRUE(backup.err.startsWith("kelo-cli backup: cannot write " + file("b.klt") + ": "))
        << backup.err.toStdString();
    // A failed backup must not leave a cut-off file that could later be taken for a good one.
    EXPECT_FALSE(QFile::exists(file("b.klt")));
    EXPECT_EQ(restore.rc, 1);
    EXPECT_TRUE(restore.err.startsWith("kelo-cli restore: the automatic backup could not be saved, so nothing was "
                                       "written to the keyboard: cannot write "))
        << restore.err.toStdString();
    EXPECT_FALSE(restore.out.contains("restored"));
    // The automatic backup comes before the first write. If it cannot be saved, the restore stops
    // while the keyboard is still as it was.
    EXPECT_TRUE(writes(sim->request_log()).empty());
    EXPECT_TRUE(backups().isEmpty());
}

// Replacing or writing into a device, pipe, socket or folder could destroy it or block, so the
// command refuses by file type and the type must be the same afterwards.
TEST_F(LayoutFileCommands, ABackupOntoWhatIsNotARegularFileIsRefusedAndLeavesItAlone)
{
    plug("/sim/a", 42);
    const auto targets = test::non_regular_files(QDir(files_.path()));
    ASSERT_EQ(targets.size(), 3u);
    for (const test::NonRegularFile& target : targets) {
        SCOPED_TRACE(target.what);
        const auto result = run_cli_captured({"backup", target.path});

        EXPECT_EQ(result.rc, 1);
        EXPECT_EQ(result.err, "kelo-cli backup: cannot write " + target.path +
                                  ": it is not a regular file (a device, a pipe, a socket or a folder), so it is left "
                                  "as it is; choose a file name instead\n");
        EXPECT_EQ(test::file_type(target.path), target.type);
    }
    // QDir::Files without QDir::System leaves out pipes, sockets and devices, so an entry here
    // would be a stray regular file such as a temporary one.
    EXPECT_EQ(QDir(files_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{})
        << "nothing is left beside them";
}

TEST_F(LayoutFileCommands, LayoutFilesAndBackupsAreTheUsersAlone)
{
    plug("/sim/a", 42);
    // Read and write bits for group and others. Masking with them ignores the owner's bits, which
    // may be set.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

    ASSERT_EQ(run_cli_captured({"backup", file("a.klt")}).rc, 0);
    // The restore is run for its side effect, the automatic backup whose permissions are checked
    // below.
    ASSERT_EQ(run_cli_captured({"restore", file("a.klt")}).rc, 0);

    EXPECT_EQ(QFileInfo(file("a.klt")).permissions() & others, 0);
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(QFileInfo(backups()[0]).permissions() & others, 0);
}

// /dev/zero never reaches an end, so the limit has to stop the reading itself. Waiting for the
// whole content first would never return.
TEST_F(LayoutFileCommands, ARestoreOfAnEndlessFileStopsAtTheSizeLimit)
{
    plug("/sim/a", 42);

    const auto result = run_cli_captured({"restore", "/dev/zero"});

    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.err, "kelo-cli restore: cannot read /dev/zero: it is larger than 8 MiB, the most a layout file "
                          "may hold\n");
}

// The simulated user already holds the unlock key, since pressed equals unlock_keys. A counter of
// 1 needs a single step, so only counter 0 is printed before the restart.
TEST_F(LayoutFileCommands, RebootBootloaderUnlocksFirst)
{
    const auto sim = plug("/sim/a", 0x1122334455667788ULL, [](sim::SimOptions& options) {
        options.unlocked = false;
        options.unlock_keys = {{1, 2}};
        options.pressed = {{1, 2}};
        options.unlock_counter = 1;
        options.bootloader_after_reset = true;
    });

    const auto result = run_cli_captured({"reboot-bootloader"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "The keyboard is locked. Hold these keys (row,col) until it unlocks: (1,2)\n"
                          "counter 0\nKelo Simulated Keyboard is restarting into its bootloader\n");
    // The restarted keyboard shows up as another device, and exactly one entry means that the old
    // path is gone.
    const auto devices = backend_->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, QByteArray("/sim/a-bootloader"));
}

// The keyboard starts locked, and a file that contains RESET makes the restore ask for the unlock
// keys first. The counter starts at 2, so the output counts 1 and then 0.
TEST_F(LayoutFileCommands, ARestoreThatWritesTheResetKeycodeUnlocksOnTheConsole)
{
    const auto sim = plug("/sim/a", 7, [](sim::SimOptions& options) {
        options.unlocked = false;
        options.unlock_keys = {{0, 1}};
        options.pressed = {{0, 1}};
        options.unlock_counter = 2;
    });
    QFile layout(file("reset.klt"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write(R"({"uid": 7, "layout": [[["KC_A", "RESET"]]], "encoder_layout": [], "layout_options": -1})");
    layout.close();

    const auto result = run_cli_captured({"restore", file("reset.klt")});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("The keyboard is locked. Hold these keys (row,col) until it unlocks: (0,1)\n"
                                    "counter 1\ncounter 0\n"))
        << result.out.toStdString();
    // The number for RESET is taken from the simulator, so the test does not depend on which
    // numbering it uses.
    EXPECT_EQ(sim->state().keymap[1], sim->state().reset_keycode());
}

// The pattern gives no tap dance entries and two combos, so the output shows both an unsupported
// feature and a count. The ID 0x42 is padded to eight hex digits.
TEST_F(LayoutFileCommands, InfoPrintsTheKeyboardInformation)
{
    plug("/sim/a", 0x42, [](sim::SimOptions& options) { options.dynamic = sim::dynamic_entries_pattern(0, 2, 0); });

    const auto result = run_cli_captured({"info", "--device", "/sim/a"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith("Manufacturer: Kelo\nProduct: Simulated Keyboard\nVID: 1209\nPID: 4B4C\n"
                                      "Device: /sim/a\n\nVIA protocol: 9\nKelo protocol: 6\n"
                                      "Kelo keyboard ID: 00000042\n"))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains("\nTap Dance entries: unsupported - disabled in firmware\nCombo entries: 2\n"));
    EXPECT_TRUE(result.out.endsWith("\nQMK Settings: yes\n"));
}

} // namespace
} // namespace kelo
