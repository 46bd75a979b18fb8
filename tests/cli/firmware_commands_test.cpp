// kelo-cli package and flash, in process, against the in-process simulator.

#include "cli/progress_bar.h"
#include "core/firmware/firmware_package.h"
#include "support/cli_capture.h"
#include "support/firmware_state.h"
#include "support/flash_rig.h"
#include "support/non_regular_files.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::FirmwareState;
using test::FlashRig;
using test::run_cli_captured;

// The ID in the byte order the package stores, lowest byte first: a7 b0 ... 5a is the keyboard
// shown as 5A1E0C0FFEE0B0A7.
const QByteArray UID = QByteArray::fromHex("a7b0e0fe0f0c1e5a");

// Fills the image with a pattern that wraps at 256: byte 0 is 11, byte 1 is 14 and byte 82 is 257,
// stored as 1. Neighbouring 64-byte blocks differ, so a lost or swapped block changes the result.
QByteArray image_bytes(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 3 + 11);
    return bytes;
}

class FirmwareCommands : public testing::Test {
protected:
    FirmwareCommands()
    {
        previous_data_home_ = qgetenv("XDG_DATA_HOME");
        // Points the data folder at a temporary one, so layout backups made by flash land where
        // backups() looks and not among the user's own files. The old value is saved first for the
        // destructor.
        qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
    }
    ~FirmwareCommands() override { qputenv("XDG_DATA_HOME", previous_data_home_); }

    // Returns the full path for use as a command argument. Writing a name again replaces its
    // content, and the file is closed, and so flushed, when the function returns.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = rig.scratch.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    QByteArray read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Searches all subfolders, so the tests do not depend on where below the data folder the
    // command puts its backups.
    QStringList backups() const
    {
        QStringList found;
        QDirIterator it(data_home_.path(), {"*.klt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // A product keyboard declaring the bootloader, locked; the unlock keys
    // are held from the start and an unlock takes two polls.
    std::shared_ptr<sim::SimKeyboard> plug_keyboard(const QByteArray& path = "/sim/keyboard")
    {
        sim::SimOptions options = test::sim_options_for("definition/small.json");
        options.path = path;
        options.bootloader_after_reset = true;
        // The keyboard loses its settings in the flash, so a layout that is still there afterwards
        // can only have been put back.
        options.blank_after_flash = true;
        options.unlock_keys = {{1, 0}};
        options.pressed = {{1, 0}};
        options.unlock_counter = 2;
        auto keyboard = rig.backend->plug(options);
        // The guard lives until the function returns, so both state changes below are made under
        // the keyboard's lock.
        auto lock = keyboard->lock();
        // These two values set the keyboard apart from a blank one. Without them a restore that
        // did nothing could pass for a good one.
        keyboard->state().keymap[1] = 0x29;
        keyboard->state().layout_options = 3;
        return keyboard;
    }

    FlashRig rig;
    QTemporaryDir data_home_;
    QByteArray previous_data_home_;
};

TEST_F(FirmwareCommands, PackageBuildsWhatTheFlasherReads)
{
    const QString image = write("image.bin", image_bytes(1000));
    const QString out = rig.scratch.filePath("out.kfw");

    const auto result = run_cli_captured({"package", "--id", "5A1E0C0FFEE0B0A7", "--image", image, "-o", out,
                                          "--build-time", "1709294405", "--signature", "KELOFW01"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    // Reads the file back through the package check instead of comparing raw bytes, so each field
    // is tested on its own. The image has to come back as 1000 bytes, without any padding.
    const FirmwarePackage package = check_firmware_package(read(out));
    EXPECT_EQ(package.signature, "KELOFW01");
    EXPECT_EQ(package.uid, UID);
    EXPECT_EQ(package.build_time, 1709294405u);
    EXPECT_EQ(package.image, image_bytes(1000));
    // 1000 bytes take 16 blocks of 64, since 15 blocks hold only 960. The digest is taken over the
    // image alone.
    EXPECT_EQ(result.out, QStringLiteral("wrote %1: 1000 bytes of image in 16 blocks, for ID 5A1E0C0FFEE0B0A7, built "
                                         "2024-03-01 12:00:05 (UTC), SHA-256 %2\n")
                              .arg(out, QString::fromLatin1(firmware_digest(image_bytes(1000)).toHex())));
}

TEST_F(FirmwareCommands, PackageRefusesWhatCouldNotBeFlashed)
{
    const QString image = write("image.bin", image_bytes(100));
    const QString out = rig.scratch.filePath("out.kfw");
    // One refused command line with its exit status: 1 for a value that cannot be used, 2 with the
    // usage line when a required option is missing, as in the last row without -o.
    struct Row {
        QStringList args;
        int rc;
        QString err;
    };
    // One byte more than 65535 full blocks, so the image needs a 65536th block and is the smallest
    // that must be refused.
    const QString big = write("big.bin", QByteArray(65535 * 64 + 1, 'b'));
    const QString empty = write("empty.bin", QByteArray());
    const std::vector<Row> rows = {
        {{"--id", "10102030405060708", "--image", image, "-o", out},
         1,
         "kelo-cli package: --id: give the keyboard's ID as \"kelo-cli info\" shows it (\"Kelo keyboard ID: ...\"), "
         "up to 16 hexadecimal digits, not 10102030405060708\n"},
        {{"--id", "zz02030405060708", "--image", image, "-o", out},
         1,
         "kelo-cli package: --id: give the keyboard's ID as \"kelo-cli info\" shows it (\"Kelo keyboard ID: ...\"), "
         "up to 16 hexadecimal digits, not zz02030405060708\n"},
        {{"--id", "0x0102030405060708", "--image", image, "-o", out},
         1,
         "kelo-cli package: --id: give the keyboard's ID as \"kelo-cli info\" shows it (\"Kelo keyboard ID: ...\"), "
         "up to 16 hexadecimal digits, not 0x0102030405060708\n"},
        {{"--id", "0102030405060708", "--image", big, "-o", out},
         1,
         "kelo-cli package: " + big +
             ": Firmware image needs 65536 blocks of 64 bytes, more than the 65535 the bootloader can take. Check "
             "you've selected the correct file\n"},
        {{"--id", "0102030405060708", "--image", empty, "-o", out},
         1,
         "kelo-cli package: " + empty + ": Firmware package holds no image. Check you've selected the correct file\n"},
        {{"--id", "0102030405060708", "--image", image, "-o", out, "--signature", "KELOFW02"},
         1,
         "kelo-cli package: --signature: KELOFW00 or KELOFW01, not KELOFW02\n"},
        {{"--id", "0102030405060708", "--image", image}, 2, cli::usage_line("package") + "\n"},
    };
    for (const Row& row : rows) {
        const auto result = run_cli_captured(QStringList{"package"} + row.args);
        EXPECT_EQ(result.rc, row.rc) << row.args.join(' ').toStdString();
        EXPECT_EQ(result.err, row.err);
        // The rows share one output path, so a file written by any of them would be caught here.
        EXPECT_FALSE(QFile::exists(out)) << row.args.join(' ').toStdString();
    }
}

TEST(ProgressBar, PlainOutputGetsALineAtEveryTenth)
{
    QString text;
    QTextStream out(&text);
    cli::ProgressBar bar(out, false);
    // Each step is 2.5%, so most updates cross no new tenth and print nothing. Block 1 gives the
    // 0% line, blocks 2 and 3 are silent, and block 4 gives 10%.
    for (int block = 1; block <= 40; ++block)
        bar.update(block / 40.0);
    // The plain lines already end in a newline, so this must not add an empty one.
    bar.break_line();
    EXPECT_EQ(text, "progress 0%\nprogress 10%\nprogress 20%\nprogress 30%\nprogress 40%\nprogress 50%\nprogress "
                    "60%\nprogress 70%\nprogress 80%\nprogress 90%\nprogress 100%\n");
}

TEST(ProgressBar, ATerminalGetsOneBarRedrawnInPlace)
{
    QString text;
    QTextStream out(&text);
    cli::ProgressBar bar(out, true);
    bar.update(0.25);
    // Still 25% after rounding, so nothing is drawn again. The expected text holds one bar for
    // both updates, with 10 of its 40 cells filled.
    bar.update(0.251);
    bar.update(1.0);
    bar.break_line();
    EXPECT_EQ(text, "\r[##########------------------------------]  25%"
                    "\r[########################################] 100%\n");
    // A stream that writes into a string has no terminal behind it.
    EXPECT_FALSE(cli::ProgressBar::is_terminal(out));
}

TEST_F(FirmwareCommands, APackageOntoWhatIsNotARegularFileIsRefusedAndLeavesItAlone)
{
    const QString image = write("image.bin", image_bytes(100));
    QTemporaryDir dir;
    const auto targets = test::non_regular_files(QDir(dir.path()));
    // A fatal check, because with fewer targets the loop would pass while testing less.
    ASSERT_EQ(targets.size(), 3u);
    for (const test::NonRegularFile& target : targets) {
        SCOPED_TRACE(target.what);
        const auto result =
            run_cli_captured({"package", "--id", "5A1E0C0FFEE0B0A7", "--image", image, "-o", target.path});

        EXPECT_EQ(result.rc, 1);
        EXPECT_EQ(result.err, "kelo-cli package: cannot write " + target.path +
                                  ": it is not a regular file (a device, a pipe, a socket or a folder), so it is left "
                                  "as it is; choose a file name instead\n");
        // The target must still be the same kind of file, not replaced by a regular file of that
        // name.
        EXPECT_EQ(test::file_type(target.path), target.type);
    }
    // On Unix QDir leaves out pipes, sockets and devices unless QDir::System is given, and
    // QDir::Files leaves out folders. An empty list therefore means that no regular file was left
    // behind, not even a hidden temporary one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(FirmwareCommands, FlashUnlocksFlashesAndRestoresTheKeyboard)
{
    auto keyboard = plug_keyboard();
    // Taken before the flash, as the state the returning keyboard is compared with.
    const FirmwareState before(keyboard->state());
    const QString package = write("fw.kfw", make_firmware_package(UID, 0, image_bytes(64 * 20)));

    const auto result = run_cli_captured({"flash", package});

    ASSERT_EQ(result.rc, 0) << result.out.toStdString() << result.err.toStdString();
    const QStringList lines = result.out.split('\n');
    EXPECT_EQ(lines.first(), "flashing Kelo Simulated Keyboard at /sim/keyboard");
    EXPECT_TRUE(lines.contains("The keyboard is locked. Hold these keys (row,col) until it unlocks: (1,0)"));
    // The update's story and its progress go to the error stream.
    const QStringList story = result.err.split('\n');
    EXPECT_TRUE(story.contains("progress 0%"));
    EXPECT_TRUE(story.contains("progress 100%"));
    EXPECT_TRUE(story.contains("Restoring saved layout..."));
    // The text ends in a newline, so split() leaves an empty last element and the final message is
    // the one before it.
    EXPECT_EQ(story.at(story.size() - 2), "Done!");
    EXPECT_FALSE(lines.contains("progress 100%"));
    EXPECT_EQ(backups().size(), 1);
    const auto plugged = rig.backend->history();
    // The simulator's history has one entry for each device plugged: the keyboard, its bootloader,
    // and the keyboard that comes back after the flash. Index 2 is therefore the one to look at
    // for the restored layout and the new image.
    ASSERT_EQ(plugged.size(), 3u);
    EXPECT_TRUE(FirmwareState(plugged[2]->state()) == before);
    EXPECT_EQ(plugged[2]->state().firmware_image, image_bytes(64 * 20));
}

TEST_F(FirmwareCommands, TheIdInfoShowsMakesAPackageThatFlashesThatKeyboard)
{
    struct Row {
        uint64_t id;
        QString shown;
    };
    // The IDs cover an ordinary value, one with the top bit set, which a signed number would turn
    // negative, and a short one. 0xABCDEF is shown with eight digits, not padded to sixteen.
    const std::vector<Row> rows = {
        {0x5A1E0C0FFEE0B0A7ULL, "5A1E0C0FFEE0B0A7"},
        {0x1122334455667788ULL, "1122334455667788"},
        {0x8000000000000001ULL, "8000000000000001"},
        {0x0000000000ABCDEFULL, "00ABCDEF"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.shown.toStdString());
        // Keyboards from earlier rounds are not unplugged, so each round needs its own path and
        // names it with --device.
        const QByteArray path = "/sim/keyboard-" + QByteArray::number(static_cast<int>(i));
        sim::SimOptions options = test::sim_options_for("definition/small.json");
        options.path = path;
        options.keyboard_id = row.id;
        options.bootloader_after_reset = true;
        options.unlocked = true;
        rig.backend->plug(options);

        const auto info = run_cli_captured({"info", "--device", QString::fromLatin1(path)});
        ASSERT_EQ(info.rc, 0) << info.err.toStdString();
        const QString prefix = QStringLiteral("Kelo keyboard ID: ");
        QString shown;
        // If no line has the prefix, shown stays empty and the comparison below fails.
        for (const QString& line : info.out.split('\n'))
            if (line.startsWith(prefix))
                shown = line.mid(prefix.size());
        EXPECT_EQ(shown, row.shown);

        const QString package = rig.scratch.filePath(QStringLiteral("fw-%1.kfw").arg(i));
        // Passes on the text that info printed, not the expected one, so the test follows what a
        // user would copy from one command to the next.
        const auto made = run_cli_captured({"package", "--id", shown, "--image", write("image.bin", image_bytes(640)),
                                            "-o", package, "--build-time", "0"});
        ASSERT_EQ(made.rc, 0) << made.err.toStdString();
        EXPECT_TRUE(made.out.contains(", for ID " + row.shown + ", ")) << made.out.toStdString();

        const auto flashed = run_cli_captured({"flash", "--device", QString::fromLatin1(path), package});
        EXPECT_EQ(flashed.rc, 0) << flashed.out.toStdString() << flashed.err.toStdString();
        // The flasher logs the same form.
        EXPECT_TRUE(flashed.err.split('\n').contains("* Kelo ID: " + row.shown)) << flashed.err.toStdString();
    }
}

TEST_F(FirmwareCommands, FlashWithoutRestoreLeavesTheKeyboardAsTheFirmwareBringsIt)
{
    auto keyboard = plug_keyboard();
    const QString package = write("fw.kfw", make_firmware_package(UID, 0, image_bytes(64)));

    const auto result = run_cli_captured({"flash", "--no-restore", package});

    ASSERT_EQ(result.rc, 0) << result.out.toStdString() << result.err.toStdString();
    EXPECT_FALSE(result.err.contains("Backing up current layout..."));
    EXPECT_TRUE(result.err.contains("Done!")) << result.err.toStdString();
    EXPECT_TRUE(backups().isEmpty());
    const auto plugged = rig.backend->history();
    ASSERT_EQ(plugged.size(), 3u);
    // plug_keyboard set this to 3 and the flash blanked it, so 0 shows that nothing was written
    // back.
    EXPECT_EQ(plugged[2]->state().layout_options, 0u) << "came back blank and was left so";
}

TEST_F(FirmwareCommands, FlashNeverGuessesAmongSeveralDevices)
{
    plug_keyboard("/sim/a");
    plug_keyboard("/sim/b");
    const QString package = write("fw.kfw", make_firmware_package(UID, 0, image_bytes(64)));

    const auto result = run_cli_captured({"flash", package});

    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.err, "kelo-cli flash: several devices could be flashed; name one with --device PATH:\n"
                          "  /sim/a  Kelo Simulated Keyboard\n  /sim/b  Kelo Simulated Keyboard\n");
    // The choice must fail before any device is spoken to, so even a harmless query to one of them
    // fails the test.
    for (const auto& device : rig.backend->history())
        EXPECT_TRUE(device->request_log().empty());
}

TEST_F(FirmwareCommands, FlashFailuresEndWithTheirMessageAndExitStatus1)
{
    plug_keyboard();
    // Eight bytes of 0x01 make an ID that matches no keyboard here. The error prints it as
    // 101010101010101, 15 digits, because the leading zero is dropped.
    const QString other = write("other.kfw", make_firmware_package(QByteArray(8, '\x01'), 0, image_bytes(64)));

    const auto result = run_cli_captured({"flash", other});

    EXPECT_EQ(result.rc, 1);
    // Only the end is compared, since the update's own messages come before it on the same stream.
    EXPECT_TRUE(result.err.endsWith(
        "Error: Firmware UID does not match keyboard UID. Check that you have the correct file\n\tpackage="
        "101010101010101\n\tkeyboard=5A1E0C0FFEE0B0A7\nkelo-cli flash: the firmware update failed (see above)\n"))
        << result.err.toStdString();
}

} // namespace
} // namespace kelo
