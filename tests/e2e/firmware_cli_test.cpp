// kelo-cli flash as its own process against kelo-sim as its own process:
// the keyboard restarts into its bootloader, is flashed, comes back blank
// and gets its layout back.

#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/firmware_package.h"
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "support/cli_capture.h"
#include "support/sim_process.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

// A file that cannot be opened gives an empty array, on which the callers' JSON parse throws.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(FirmwareCliOutOfProcess, KeloCliFlashesTheKeyboardOfKeloSimAndItComesBackWithItsLayout)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString devices = root.filePath("devices");
    ASSERT_TRUE(QDir().mkpath(devices));
    test::SimProcess sim;
    // The keys that unlock the keyboard are given as already pressed, so the run needs nobody at
    // the keyboard. The two reset and flash options make it turn into a bootloader and return
    // without its layout.
    ASSERT_TRUE(sim.start(root.filePath("devices/kb"),
                          {"--definition", test::data_path("definition/small.json"), "--keyboard-id",
                           "0x1122334455667788", "--bootloader-after-reset", "--blank-after-flash", "--unlock-keys",
                           "1,0", "--pressed", "1,0", "--unlock-counter", "2"}))
        << sim.error().toStdString();
    // This serves the commands captured in this process; the separate kelo-cli finds the same
    // directory through its environment.
    set_hid_backend(std::make_shared<VirtualBackend>(devices));

    // What the user configured, and the layout file of it.
    ASSERT_EQ(test::run_cli_captured({"set-key", "0", "0", "1", "KC_ESC"}).rc, 0);
    // Two keys on different layers are changed, so a keyboard that came back blank could not pass
    // the comparison at the end.
    ASSERT_EQ(test::run_cli_captured({"set-key", "1", "1", "1", "KC_SPACE"}).rc, 0);
    const QString before = root.filePath("before.klt");
    ASSERT_EQ(test::run_cli_captured({"backup", before}).rc, 0);

    // 2563 bytes, which is forty pieces of 64 and a last one of 3, so the image does not end on a
    // full piece.
    QByteArray image(64 * 40 + 3, 'i');
    const QString package = root.filePath("fw.kfw");
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The id bytes are those of 0x1122334455667788 with the lowest first, so the package matches
    // the simulated keyboard. The time 1709294405 is 2024-03-01 12:00:05 UTC, the build date
    // expected in the output.
    file.write(make_firmware_package(QByteArray::fromHex("8877665544332211"), 1709294405, image));
    // Closing flushes the data, which the other process must be able to read in full.
    file.close();

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELO_VHID_DIR", devices);
    // Sends the automatic backup below the temporary directory, where it is counted at the end,
    // and keeps it out of the user's own data.
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KELO_BINARY_DIR "/src/cli/kelo-cli"), {"flash", package});
    ASSERT_TRUE(cli.waitForFinished(120000));
    // The update's story and its progress go to the error stream.
    const QString out = QString::fromUtf8(cli.readAllStandardError());
    const QString stdout_text = QString::fromUtf8(cli.readAllStandardOutput());
    ASSERT_EQ(cli.exitCode(), 0) << stdout_text.toStdString() << out.toStdString();
    EXPECT_FALSE(stdout_text.contains("progress")) << stdout_text.toStdString();

    // Not a terminal: plain lines, no bar redrawn in place.
    EXPECT_FALSE(out.contains('\r'));
    const QStringList lines = out.split('\n');
    // Each text must be a whole line of the output; their order is not checked.
    for (const char* line : {"Backing up current layout...", "Restarting in bootloader mode...",
                             "* Firmware build date: 2024-03-01 12:00:05 (UTC)", "* Kelo ID: 1122334455667788",
                             "progress 50%", "progress 100%", "Rebooting...", "Restoring saved layout...", "Done!"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << out.toStdString();
    QByteArray sim_out;
    QDeadlineTimer deadline(30000);
    // The simulator's output may arrive in pieces, so it is gathered until the last line is there
    // or 30 seconds have passed.
    while (!sim_out.contains("keyboard ready\n") && !deadline.hasExpired()) {
        sim.process().waitForReadyRead(100);
        sim_out += sim.process().readAllStandardOutput();
    }
    // Equality, not a search: one bootloader start followed by one keyboard start, and nothing
    // else printed.
    EXPECT_EQ(sim_out, "bootloader ready\nkeyboard ready\n");

    // The keyboard back holds exactly the layout it had.
    const QString after = root.filePath("after.klt");
    const auto backup = test::run_cli_captured({"backup", after});
    ASSERT_EQ(backup.rc, 0) << backup.err.toStdString();
    // Compared as parsed JSON, so differences in white space do not count.
    EXPECT_EQ(nlohmann::ordered_json::parse(read_file(after).toStdString()),
              nlohmann::ordered_json::parse(read_file(before).toStdString()));
    // The one file here is the backup that flash made itself before it restarted the keyboard.
    EXPECT_EQ(QDir(root.filePath("data/Kelo/backups")).entryList({"*.klt"}, QDir::Files).size(), 1);

    set_hid_backend(nullptr);
    EXPECT_TRUE(sim.stop());
}

// Lines kelo-sim printed until `line` came (bounded).
QByteArray wait_for_line(test::SimProcess& sim, const QByteArray& line)
{
    // Returns everything read so far. On a timeout the line is absent from the result, so callers
    // must compare what they get.
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!out.contains(line) && !deadline.hasExpired()) {
        sim.process().waitForReadyRead(100);
        out += sim.process().readAllStandardOutput();
    }
    return out;
}

TEST(FirmwareCliOutOfProcess, ABootloaderThatVanishedMidTransferIsFlashedByASecondRun)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString devices = root.filePath("devices");
    ASSERT_TRUE(QDir().mkpath(devices));
    test::SimProcess sim;
    // The bootloader has no id set and drops off at frame 3, so the first run must both warn and
    // fail.
    ASSERT_TRUE(
        sim.start(root.filePath("devices/bl"), {"--bootloader", "--bootloader-uid", "unset", "--vanish-at-frame", "3"}))
        << sim.error().toStdString();
    set_hid_backend(std::make_shared<VirtualBackend>(devices));
    FlashTiming timing;
    // Takes the waiting out of the flash steps. It works because the captured commands run in this
    // process, and it must stay in scope for both runs.
    timing.pause = [](int) {};
    ScopedFlashTiming quick(timing);
    const QString package = root.filePath("fw.kfw");
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // More frames than the socket can hold: the vanishing shows before the end.
    file.write(make_firmware_package(QByteArray(8, '\xff'), 0, QByteArray(64 * 2000, 'v')));
    file.close();

    const auto first = test::run_cli_captured({"flash", package});

    EXPECT_EQ(first.rc, 1);
    EXPECT_TRUE(first.err.contains("!!! WARNING !!!\nBootloader UID is not set")) << first.err.toStdString();
    EXPECT_TRUE(first.err.endsWith("Error while sending data, firmware is corrupted\n"
                                   "kelo-cli flash: the firmware update failed (see above)\n"))
        << first.err.toStdString();
    // The second run needs a device to find, so it waits until the bootloader has announced itself
    // again.
    EXPECT_EQ(wait_for_line(sim, "bootloader ready\n"), "bootloader ready\n");

    // The same package once more, this time sent to the end; no step in between repairs the
    // bootloader.
    const auto second = test::run_cli_captured({"flash", package});

    EXPECT_EQ(second.rc, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_TRUE(second.out.startsWith("flashing Kelo Bootloader [1209:4B4C] at ")) << second.out.toStdString();
    EXPECT_TRUE(second.err.endsWith("Rebooting...\nThe whole image was sent.\nWaiting for the bootloader to start the "
                                    "new firmware...\nLooking for devices...\nDone!\n"))
        << second.err.toStdString();
    // A bootloader started on its own has no keyboard to come back as.
    EXPECT_TRUE(sim.wait_for_end());
    EXPECT_EQ(sim.process().exitCode(), 0);
    // On its way out the simulator removes its entry from the device directory.
    EXPECT_FALSE(QDir(root.filePath("devices/bl")).exists());
    set_hid_backend(nullptr);
}

} // namespace
} // namespace kelo
