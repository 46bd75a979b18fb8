// A whole firmware update (FirmwareUpdate) against simulated keyboards and
// bootloaders: a keyboard leaves for its bootloader, is flashed, comes back
// and gets its layout back; every failure and time limit ends the update
// with its message and one finished().

#include "core/devices/kelo_device.h"
#include "core/firmware/firmware_update.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "support/firmware_state.h"
#include "support/flash_rig.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QVector>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::bootloader_trace;
using test::FirmwareState;
using test::FlashRig;
using test::FlashRun;
using test::holding_unlock;
using test::keyboard_trace;
using test::run_flash;

// The keyboard id 0x5A1E0C0FFEE0B0A7 as the keyboard and its bootloader send it.
const QByteArray UID = QByteArray::fromHex("a7b0e0fe0f0c1e5a");
// Only the beginning of the note: the path of the backup file follows it, and then how to load the
// layout. Tests append the path themselves.
const QString BACKUP_NOTE_START = QStringLiteral("The layout from before flashing is saved in ");

QByteArray image()
{
    // 5 * 64 + 17 = 337 bytes need six blocks, which is where "start 6" and "data x6" in the
    // traces below come from. The last block carries 17 bytes of image and 47 of fill.
    QByteArray bytes(64 * 5 + 17, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + 5);
    return bytes;
}

// A product keyboard whose definition declares the bootloader, locked, with
// dynamic entries; it restarts into its bootloader when asked.
sim::SimOptions flashable_keyboard()
{
    // The path matters to the tests: the simulated bootloader appears under the same path with
    // "-bootloader" added, and the expected log and a later lookup both use that name.
    sim::SimOptions options = test::sim_options_for("definition/small.json");
    options.path = "/sim/keyboard";
    options.bootloader_after_reset = true;
    // Two entries of each kind, so indexes 0 and 1 exist. configure() and the tests write to both
    // without checking the sizes.
    options.dynamic = sim::dynamic_entries_pattern(2, 2, 2);
    return options;
}

// What the user configured: differs from the firmware's defaults in every
// section a layout file holds.
void configure(sim::SimKeyboard& sim)
{
    // Held until the function returns, so the whole configuration is put in place under one lock.
    auto lock = sim.lock();
    sim::SimState& s = sim.state();
    s.keymap[0] = 0x29;           // KC_ESCAPE
    s.keymap[17] = 0x2C;          // KC_SPACE on layer 1
    s.encoders[2] = {0x04, 0x05}; // encoder 2 on layer 0
    s.layout_options = 5;
    // The length 3 is given explicitly to include the terminating zero. Without it two bytes would
    // replace three, and the macro buffer would become one byte shorter.
    s.macro_buffer.replace(0, 3, QByteArray("hi\0", 3));
    s.dynamic.tap_dance[0].tapping_term = 321;
    s.dynamic.combo[1].output = 0x29;
    s.dynamic.key_override[0].layers = 3;
    // Takes whichever setting comes first, so the definition must have at least one. The value is
    // switched rather than set: 1 becomes 0 and anything else becomes 1, so it differs from the
    // default whatever that was.
    auto& setting = s.qmk_settings.entries.begin()->second;
    setting.value = setting.value == 1 ? 0 : 1;
}

// Holds one FirmwareUpdate and the simulated devices it meets. A test plugs a keyboard or a
// bootloader, which also selects it for the update, then calls run_flash() and compares the log,
// the signals and the request logs of the devices.
class FirmwareUpdateTest : public testing::Test {
protected:
    // Backups go to the rig's own folder, so backups() counts just the files this test produced.
    void SetUp() override { update.set_backup_folder(rig.backup_folder()); }

    // Plugs the keyboard, configures it and opens it as the window would.
    std::shared_ptr<sim::SimKeyboard> plug_keyboard(const std::function<void(sim::SimOptions&)>& adjust = {})
    {
        sim::SimOptions options = flashable_keyboard();
        if (adjust)
            adjust(options);
        keyboard_sim_ = rig.backend->plug(options);
        // Has to come before open(), so that the entry reads the configured layout and not the
        // defaults.
        configure(*keyboard_sim_);
        entry = std::make_shared<KeloKeyboard>(keyboard_sim_->descriptor(), false, false);
        entry->open(std::nullopt);
        // Drops the requests made while opening. What a test later finds in the log was sent by
        // the update, which is what lets the refusal tests expect an empty log.
        keyboard_sim_->clear_request_log();
        // Stands in for the unlock dialog and counts its calls in unlocks. A test that needs
        // another outcome calls set_unlock() again after plugging.
        update.set_unlock(holding_unlock(keyboard_sim_, &unlocks));
        update.set_device(entry);
        return keyboard_sim_;
    }

    // A bootloader plugged on its own, selected for the update.
    std::shared_ptr<sim::SimKeyboard> plug_bootloader(const std::function<void(sim::SimOptions&)>& adjust = {})
    {
        // Returns the simulated device, while the update gets an entry of its own made from the
        // same descriptor. Unlike the keyboard's entry, this one is not opened here.
        auto bootloader = rig.plug_bootloader(UID, adjust);
        update.set_device(std::make_shared<KeloBootloader>(bootloader->descriptor()));
        return bootloader;
    }

    // Another program's transfer stopped after two of six data frames: the bootloader takes every frame as data
    // until it has all six.
    static void interrupt_transfer(sim::SimKeyboard& bootloader)
    {
        auto lock = bootloader.lock();
        sim::SimState& s = bootloader.state();
        // The three fields have to agree: two frames received means 2 * 64 bytes of image. Four
        // more frames of any kind complete the transfer, and only after that does the bootloader
        // answer queries again.
        s.flash_blocks_expected = 6;
        s.flash_data_frames = 2;
        s.flash_image = QByteArray(2 * 64, 'x');
    }

    // The build time is 0, which is why the expected logs show 1970-01-01. Passing another
    // identifier gives a package meant for a different keyboard.
    QString package(const QByteArray& uid = UID) { return rig.write_package(make_firmware_package(uid, 0, image())); }

    // The devices plugged so far: the keyboard, its bootloader, the
    // keyboard back (as far as the update got).
    std::vector<std::shared_ptr<sim::SimKeyboard>> devices() const { return rig.backend->history(); }

    QStringList backups() const { return QDir(rig.backup_folder()).entryList(QDir::Files); }

    // Declared before update, so it is destroyed after it: the simulated devices and the folders
    // outlast the object that uses them.
    FlashRig rig;
    FirmwareUpdate update;
    std::shared_ptr<KeloKeyboard> entry;
    int unlocks = 0;

private:
    std::shared_ptr<sim::SimKeyboard> keyboard_sim_;
};

// The parameter decides how the keyboard returns from flashing: true for one that lost its stored
// layout, false for one that kept it. The result must be the same in both cases.
class FirmwareUpdateFullPath : public FirmwareUpdateTest, public testing::WithParamInterface<bool> {};

TEST_P(FirmwareUpdateFullPath, AConfiguredKeyboardComesBackHoldingExactlyItsLayout)
{
    const bool blank = GetParam();
    auto keyboard = plug_keyboard([&](sim::SimOptions& o) { o.blank_after_flash = blank; });
    // Taken before the flash, because the keyboard that comes back is a separate simulated device
    // with a state of its own to compare with this one.
    const FirmwareState before(keyboard->state());

    const FlashRun run = run_flash(update, package(), true);

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.started_signals, 1);
    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_TRUE(run.success);
    EXPECT_TRUE(run.refresh);
    // The whole log is compared, so the order of the steps is fixed too: the backup is written
    // before the restart. After the reboot the devices are searched twice, once to see the
    // bootloader gone and once to find the keyboard.
    EXPECT_EQ(run.log,
              (QStringList{"Preparing to flash...", "Backing up current layout...",
                           "The current layout is saved in " + update.backup_path(), "Restarting in bootloader mode...",
                           "Looking for devices...", "Found Kelo Bootloader device at /sim/keyboard-bootloader",
                           "* Firmware build date: 1970-01-01 00:00:00 (UTC)", "* Bootloader version: 1",
                           "* Kelo ID: 5A1E0C0FFEE0B0A7", "Flashing...", "Rebooting...", "The whole image was sent.",
                           "Waiting for the bootloader to start the new firmware...", "Looking for devices...",
                           "Looking for devices...", "Found Kelo keyboard at /sim/keyboard",
                           "Restoring saved layout...", "Done!"}));
    EXPECT_DOUBLE_EQ(run.progress.last(), 1.0);
    EXPECT_EQ(unlocks, 1);

    const auto plugged = devices();
    // Keyboard, bootloader and the keyboard back, in the order they were plugged. This has to stop
    // the test when it fails, since the next lines index into the list.
    ASSERT_EQ(plugged.size(), 3u);
    const auto& bootloader = plugged[1];
    const auto& back = plugged[2];
    // The keyboard was read (its layout as it is now, its identifier),
    // unlocked and sent to its bootloader; nothing was written to it.
    const QStringList first = keyboard_trace(keyboard->request_log());
    EXPECT_EQ(first.last(), "0b");
    EXPECT_EQ(first.count("fe00"), 1);
    for (const auto& request : keyboard->request_log()) {
        const QByteArray message = request.report.mid(1);
        // Anything that is not a read has to be one of the three messages used for unlocking and
        // for the jump. A write to the keymap, the macros or the settings would be caught here.
        EXPECT_TRUE(test::is_read_request(message) ||
                    QStringList({"fe06", "fe07", "0b"}).contains(keyboard_trace({request}).front()))
            << message.toHex().toStdString();
    }
    // Found by its identifier, then flashed.
    EXPECT_EQ(bootloader_trace(bootloader->request_log()),
              (QStringList{"uid", "version", "uid", "start 6", "data x6", "version", "insecure", "reboot"}));
    // The image as the bootloader received it, so including the zero fill of the last block: 384
    // bytes for the 337 of image().
    EXPECT_EQ(back->state().firmware_image, padded_firmware_image(image()));
    // The keyboard back holds what it held before, and is locked again.
    EXPECT_TRUE(FirmwareState(back->state()) == before)
        << "differing: " << testing::PrintToString(test::differing_sections(FirmwareState(back->state()), before));
    // Restoring needs the keyboard unlocked, and the update must not leave it that way. The last
    // message in the log is therefore the one that locks it.
    EXPECT_FALSE(back->state().unlocked);
    const QStringList last = keyboard_trace(back->request_log());
    EXPECT_EQ(last.last(), "fe08");
    // Keys go through the keymap buffer.
    EXPECT_EQ(last.contains("13"), blank) << "keys are written only when the keyboard came back without them";
    EXPECT_FALSE(last.contains("05"));
    // The layout from before is kept as a file.
    EXPECT_EQ(backups().size(), 1);
    EXPECT_TRUE(QFile::exists(update.backup_path()));
    EXPECT_FALSE(update.restore_pending());
}

// The entry read the layout when it was opened, and the simulated state is then changed behind its
// back. A backup made from what the entry remembered would restore the older layout, so the update
// has to read the keyboard again before flashing.
TEST_P(FirmwareUpdateFullPath, WhatAnotherProgramWroteSinceTheKeyboardOpenedSurvivesTheFlash)
{
    const bool blank = GetParam();
    auto keyboard = plug_keyboard([&](sim::SimOptions& o) { o.blank_after_flash = blank; });
    {
        // Written by kelo-cli while the window had the keyboard open.
        auto lock = keyboard->lock();
        // Written straight into the simulated state, so no request is logged and the open entry is
        // not told. The lock ends with this block, before the update starts talking to the
        // keyboard.
        sim::SimState& s = keyboard->state();
        s.keymap[1] = 0x1D; // KC_Z
        s.macro_buffer.replace(0, 3, QByteArray("yo\0", 3));
        s.dynamic.tap_dance[1].tapping_term = 456;
        // configure() has already switched this setting once, so a value that began as 0 or 1 is
        // now back at its default. Restoring from an outdated copy would bring back the configured
        // value and fail the comparison.
        auto& setting = s.qmk_settings.entries.begin()->second;
        setting.value = setting.value == 1 ? 0 : 1;
    }
    const FirmwareState before(keyboard->state());

    const FlashRun run = run_flash(update, package(), true);

    ASSERT_TRUE(run.success) << run.log.join('\n').toStdString();
    const auto plugged = devices();
    ASSERT_EQ(plugged.size(), 3u);
    EXPECT_TRUE(FirmwareState(plugged[2]->state()) == before)
        << "differing: "
        << testing::PrintToString(test::differing_sections(FirmwareState(plugged[2]->state()), before));
    // The backup kept as a file holds it as well.
    QFile backup(update.backup_path());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const auto document = nlohmann::ordered_json::parse(backup.readAll().toStdString());
    // The element [0][0][1] of the layout is the key stored at keymap[1], the one changed above.
    // Finding KC_Z here shows that the file, too, was written from a fresh read.
    EXPECT_EQ(document["layout"][0][0][1], "KC_Z");
}

INSTANTIATE_TEST_SUITE_P(BlankOrKept, FirmwareUpdateFullPath, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ComingBackBlank" : "KeepingItsEeprom");
                         });

// Without a restore the update ends as soon as the bootloader has left. The insecure command goes
// with the restore: the trace here equals that of the full path except for that one entry.
TEST_F(FirmwareUpdateTest, WithoutRestoreNoInsecureCommandIsSentAndNothingIsAwaited)
{
    auto keyboard = plug_keyboard();
    const FirmwareState before(keyboard->state());

    const FlashRun run = run_flash(update, package(), false);

    EXPECT_TRUE(run.success);
    EXPECT_TRUE(run.refresh);
    EXPECT_FALSE(run.log.contains("Backing up current layout..."));
    EXPECT_EQ(run.log.last(), "Done!");
    // Once for the bootloader, once for it to leave; the keyboard back is
    // not waited for.
    EXPECT_EQ(run.log.count("Looking for devices..."), 2);
    const auto plugged = devices();
    ASSERT_EQ(plugged.size(), 3u);
    EXPECT_EQ(bootloader_trace(plugged[1]->request_log()),
              (QStringList{"uid", "version", "uid", "start 6", "data x6", "version", "reboot"}));
    EXPECT_TRUE(plugged[2]->request_log().empty()) << "the keyboard back is not touched";
    EXPECT_FALSE(plugged[2]->state().unlocked);
    // No layout is written back in this mode. It is unchanged because this simulated keyboard
    // keeps its stored data over the flash.
    EXPECT_TRUE(FirmwareState(plugged[2]->state()) == before);
    EXPECT_TRUE(backups().isEmpty());
}

// A restore is requested here, but there was no keyboard to read a layout from. The request has no
// effect: no backup file, no insecure command, and no wait for a keyboard afterwards.
TEST_F(FirmwareUpdateTest, ABootloaderSelectedDirectlyIsFlashedWithoutBackupOrInsecureCommand)
{
    auto bootloader = plug_bootloader();

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_TRUE(run.success);
    EXPECT_EQ(run.log.first(), "Preparing to flash...");
    EXPECT_EQ(run.log.at(1), "* Firmware build date: 1970-01-01 00:00:00 (UTC)");
    EXPECT_EQ(run.log.last(), "Done!");
    // Begins with the version and not with an identifier query, because the bootloader was
    // selected by hand and did not have to be searched for by its ID.
    EXPECT_EQ(bootloader_trace(bootloader->request_log()),
              (QStringList{"version", "uid", "start 6", "data x6", "version", "reboot"}));
    EXPECT_TRUE(backups().isEmpty());
}

// The package is a function of the rig because the file has to be written to the folders of the
// test that is running, which do not exist yet when the rows are listed.
struct RefusalRow {
    const char* name;
    std::function<QString(FlashRig&)> package;
    QString message;
};

class FirmwareUpdateRefusals : public FirmwareUpdateTest, public testing::WithParamInterface<RefusalRow> {};

// Makes a file of the given size without any package content. That is enough for the size limit,
// which is reported without a look at the signature.
QString sized_file(FlashRig& rig, qint64 size)
{
    const QString path = rig.scratch.filePath(QStringLiteral("sized.kfw"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(size);
    return path;
}

// These packages are refused before the update begins: neither started nor finished is signalled.
// Failures found later, such as a wrong identifier, do end with one finished signal, so a caller
// cannot wait for finished() unless the start succeeded.
TEST_P(FirmwareUpdateRefusals, AreLoggedBeforeTheWindowLocksAndSendNothing)
{
    plug_keyboard();
    auto keyboard = devices().front();

    const FlashRun run = run_flash(update, GetParam().package(rig), true);

    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.started_signals, 0);
    EXPECT_EQ(run.finished_signals, 0);
    EXPECT_EQ(run.log, QStringList{GetParam().message});
    // Empty because plug_keyboard() cleared the log after opening, so a single query sent before
    // the refusal would already show.
    EXPECT_TRUE(keyboard->request_log().empty());
    EXPECT_TRUE(keyboard->present());
    EXPECT_TRUE(backups().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FirmwareUpdateRefusals,
    testing::Values(
        RefusalRow{"no_package", [](FlashRig&) { return QString(); }, "Error: Please select a firmware update package"},
        RefusalRow{"one_byte_too_large", [](FlashRig& rig) { return sized_file(rig, 10485761); },
                   "Error: Firmware is too large. Check you've selected the correct file"},
        // Exactly 10 MiB passes the size check, and is then refused for its
        // image, which needs more blocks than the bootloader can count.
        RefusalRow{"ten_mebibytes",
                   [](FlashRig& rig) {
                       // The header adds 64 bytes, so the file is exactly 10485760 bytes long and
                       // passes the size limit. Its image needs (10485760 - 64) / 64 = 163839
                       // blocks.
                       return rig.write_package(make_firmware_package(UID, 0, QByteArray(10485760 - 64, 'a')));
                   },
                   "Error: Firmware image needs 163839 blocks of 64 bytes, more than the 65535 the bootloader can "
                   "take. Check you've selected the correct file"},
        RefusalRow{"short", [](FlashRig& rig) { return rig.write_package(QByteArray("KELOFW00")); },
                   "Error: Firmware package is 8 bytes long, shorter than its 64-byte header. Check you've selected "
                   "the correct file"},
        RefusalRow{"signature",
                   [](FlashRig& rig) { return rig.write_package(make_firmware_package(UID, 0, image(), "KELOFWXX")); },
                   "Error: Invalid signature"},
        RefusalRow{"empty_image",
                   [](FlashRig& rig) { return rig.write_package(make_firmware_package(UID, 0, QByteArray())); },
                   "Error: Firmware package holds no image. Check you've selected the correct file"}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdateTest, APackageForAnotherKeyboardLeavesTheKeyboardUntouched)
{
    auto keyboard = plug_keyboard();

    // The bytes 01 to 08 are read as a little-endian number, 0x0807060504030201. It is printed
    // without its leading zero, which gives the 15 digits in the message below.
    const FlashRun run = run_flash(update, package(QByteArray::fromHex("0102030405060708")), true);

    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.refresh);
    // Both IDs, as a person reads them everywhere else.
    EXPECT_EQ(run.log.last(), "Error: Firmware UID does not match keyboard UID. Check that you have the correct "
                              "file\n\tpackage=807060504030201\n\tkeyboard=5A1E0C0FFEE0B0A7");
    // The identifier query is the only request. The comparison comes before the layout is read,
    // the unlock and the restart, so a wrong file costs the user nothing.
    EXPECT_EQ(keyboard_trace(keyboard->request_log()), QStringList{"fe00"});
    EXPECT_TRUE(keyboard->present());
    EXPECT_EQ(unlocks, 0);
    EXPECT_TRUE(backups().isEmpty());
}

// The options are those of the keyboard, though the faults concern the bootloader: the simulator
// plugs the bootloader itself when the keyboard restarts, and the bootloader_ fields decide how it
// behaves.
struct TransferFailureRow {
    const char* name;
    std::function<void(sim::SimOptions&)> keyboard;
    QString message;
};

class FirmwareUpdateTransferFailures : public FirmwareUpdateTest,
                                       public testing::WithParamInterface<TransferFailureRow> {};

// By now the keyboard has left for its bootloader and its layout exists only in the update and in
// the backup file. Both must survive the failure, so that flashing again can still restore it.
TEST_P(FirmwareUpdateTransferFailures, LeaveTheBootloaderWithTheLayoutWaitingAndSaved)
{
    plug_keyboard(GetParam().keyboard);

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.refresh);
    ASSERT_GE(run.log.size(), 2);
    // The error is the last line but one, because the note with the path of the backup closes the
    // log.
    EXPECT_EQ(run.log.at(run.log.size() - 2), GetParam().message);
    EXPECT_TRUE(run.log.last().startsWith(BACKUP_NOTE_START + update.backup_path())) << run.log.last().toStdString();
    EXPECT_TRUE(update.restore_pending());
    // The update has replaced the keyboard with the bootloader as its device, so a second attempt
    // goes straight to the transfer without another restart.
    EXPECT_TRUE(dynamic_cast<KeloBootloader*>(update.device().get()));
    EXPECT_TRUE(devices().back()->present()) << "the bootloader stays";
    EXPECT_TRUE(devices().back()->options().bootloader);
}

// The bootloader is first asked for its identifier during the search, and that exchange counts
// towards the faults. With read_error_every = 2 the first read succeeds and finds the bootloader,
// and the second, for the version, fails.
INSTANTIATE_TEST_SUITE_P(
    Rows, FirmwareUpdateTransferFailures,
    testing::Values(
        TransferFailureRow{"unsupported_version", [](sim::SimOptions& o) { o.bootloader_version = 7; },
                           "Error: Unsupported bootloader version"},
        // Its identifier is answered (it is found by it), the version query
        // is not; taken for a bootloader catching up, it is asked again and
        // answers, and then the identifier query goes unanswered.
        TransferFailureRow{"silent_bootloader", [](sim::SimOptions& o) { o.bootloader_faults.drop_every = 2; },
                           "Error: The bootloader did not answer the identifier query within 100 ms"},
        TransferFailureRow{"short_write", [](sim::SimOptions& o) { o.bootloader_faults.refuse_data_frame = 3; },
                           "Error while sending data, firmware is corrupted"},
        TransferFailureRow{"failed_read", [](sim::SimOptions& o) { o.bootloader_faults.read_error_every = 2; },
                           "Error: simulated read error"}),
    [](const testing::TestParamInfo<TransferFailureRow>& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdateTest, ABootloaderThatNeverAppearsEndsTheSearch)
{
    plug_keyboard([](sim::SimOptions& o) { o.bootloader_after_reset = false; });

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_FALSE(run.success);
    // The keyboard has left and no bootloader was found, so the selected device no longer exists
    // and the list has to be read again. In the transfer failures above refresh is false, because
    // the bootloader is still connected.
    EXPECT_TRUE(run.refresh);
    EXPECT_TRUE(run.log.contains("Error: No Kelo Bootloader with ID 5A1E0C0FFEE0B0A7 appeared within 300 ms after the "
                                 "restart. The keyboard may be waiting in its bootloader: flash it again once it is "
                                 "listed"));
    EXPECT_TRUE(run.log.last().startsWith(BACKUP_NOTE_START));
    // Each look at the devices logs a line. More than one shows that the search is repeated until
    // the time limit and does not give up after the first look.
    EXPECT_GT(run.log.count("Looking for devices..."), 1);
}

// Here the transfer succeeds and the bootloader leaves, but no keyboard follows. The image was
// delivered, yet the update counts as failed because the layout could not be put back.
TEST_F(FirmwareUpdateTest, AKeyboardThatNeverComesBackLeavesItsLayoutInTheBackupFolder)
{
    plug_keyboard([](sim::SimOptions& o) { o.bootloader_faults.never_come_back = true; });

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_FALSE(run.success);
    EXPECT_TRUE(run.refresh);
    ASSERT_GE(run.log.size(), 2);
    EXPECT_EQ(run.log.at(run.log.size() - 2), "Error: The keyboard did not come back within 300 ms after flashing");
    // The path appears twice, once to say where the file is and once inside the command, so that
    // the command can be copied as it stands.
    EXPECT_EQ(run.log.last(),
              BACKUP_NOTE_START + update.backup_path() +
                  "; once the keyboard is back, load it with \"Load saved layout...\" or run: kelo-cli restore " +
                  update.backup_path());
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(FirmwareUpdateTest, AfterTheBootloaderVanishedMidTransferASecondFlashFinishesAndRestores)
{
    // The bootloader disappears at the third of six data frames and is plugged again, this time
    // without the fault. The keyboard comes back blank, so its layout can only have come from the
    // update.
    auto keyboard = plug_keyboard([](sim::SimOptions& o) {
        o.blank_after_flash = true;
        o.bootloader_faults.vanish_at_data_frame = 3;
    });
    const FirmwareState before(keyboard->state());

    const FlashRun first = run_flash(update, package(), true);
    EXPECT_FALSE(first.success);
    EXPECT_TRUE(first.log.contains("Error while sending data, firmware is corrupted"));
    ASSERT_TRUE(update.restore_pending());

    const FlashRun second = run_flash(update, package(), true);

    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.log.first(), "Preparing to flash...");
    // The second run has no keyboard to read. It uses the layout that the first run left waiting,
    // and a new backup at this point would have nothing to save.
    EXPECT_FALSE(second.log.contains("Backing up current layout..."));
    EXPECT_EQ(second.log.last(), "Done!");
    const auto plugged = devices();
    ASSERT_EQ(plugged.size(), 4u); // keyboard, bootloader, bootloader again, keyboard
    // No identifier query comes first, since the update already holds this bootloader. The
    // insecure command is sent, unlike for a bootloader selected by hand, because a layout is
    // waiting to be restored.
    EXPECT_EQ(bootloader_trace(plugged[2]->request_log()),
              (QStringList{"version", "uid", "start 6", "data x6", "version", "insecure", "reboot"}));
    EXPECT_EQ(plugged[3]->state().firmware_image, padded_firmware_image(image()));
    EXPECT_TRUE(FirmwareState(plugged[3]->state()) == before);
    EXPECT_FALSE(update.restore_pending());
}

// Selecting a device normally ends the wait for a restore. A refresh creates new entry objects for
// devices that are still the same, so the update must recognise the bootloader by more than the
// object, or a refresh after a failed flash would lose the layout.
TEST_F(FirmwareUpdateTest, TheBootloaderListedAnewKeepsTheLayoutWaitingAndAnyOtherDeviceDropsIt)
{
    auto keyboard = plug_keyboard([](sim::SimOptions& o) {
        o.blank_after_flash = true;
        o.bootloader_faults.vanish_at_data_frame = 2;
    });
    const FirmwareState before(keyboard->state());
    ASSERT_FALSE(run_flash(update, package(), true).success);

    // A refresh lists the devices anew: new entries for the same devices.
    const auto bootloader = rig.backend->keyboard("/sim/keyboard-bootloader");
    ASSERT_TRUE(bootloader);
    // A second entry object made from the same descriptor. The pending layout has to survive this
    // call for the flash below to restore anything.
    update.set_device(std::make_shared<KeloBootloader>(bootloader->descriptor()));
    ASSERT_TRUE(update.restore_pending());

    const FlashRun second = run_flash(update, package(), true);

    EXPECT_TRUE(second.success);
    EXPECT_TRUE(second.log.contains("Restoring saved layout..."));
    EXPECT_TRUE(FirmwareState(devices().back()->state()) == before);
}

TEST_F(FirmwareUpdateTest, SelectingAnotherDeviceDropsTheWaitingLayout)
{
    plug_keyboard([](sim::SimOptions& o) { o.bootloader_faults.refuse_data_frame = 1; });
    ASSERT_FALSE(run_flash(update, package(), true).success);
    ASSERT_TRUE(update.restore_pending());

    // Differs from the waiting bootloader in both path and identifier. Restoring the pending
    // layout after flashing this one would write it to a different keyboard.
    sim::SimOptions other;
    other.bootloader = true;
    other.path = "/sim/other-bootloader";
    other.bootloader_uid = QByteArray::fromHex("0102030405060708");
    update.set_device(std::make_shared<KeloBootloader>(rig.backend->plug(other)->descriptor()));

    EXPECT_FALSE(update.restore_pending());
    // The path is cleared along with the pending layout, so later messages cannot point to a
    // backup that belongs to another device.
    EXPECT_TRUE(update.backup_path().isEmpty());
}

// The bootloader protocol reads nothing back: only the bootloader leaving
// (and, with a restore, the keyboard coming back under the package's
// identifier) shows that the image was taken. Whatever else happens, the
// update says what it knows and is not done.
struct OutcomeRow {
    const char* name;
    // Chooses what is plugged, and with it which options a row has to adjust: faults for a
    // bootloader plugged on its own, bootloader_faults for one that a keyboard restarts into.
    bool from_keyboard;
    bool restore;
    std::function<void(sim::SimOptions&)> adjust;
    bool success;
    // The line that states the outcome. When a restore was requested and the update failed, this
    // is the last line but one, since the backup note follows it.
    QString last_lines;
};

class FirmwareUpdateOutcomes : public FirmwareUpdateTest, public testing::WithParamInterface<OutcomeRow> {};

// Expected when a data frame is lost. With one of six missing, the bootloader has five and takes
// the version query after the data as the sixth, so that query stays unanswered and the update
// learns that the image is incomplete.
const QString FRAME_LOST = QStringLiteral(
    "Error: The bootloader did not get every frame of the image (one was lost on the way), so the image was not "
    "started and the keyboard stays in its bootloader. Flash the package again");
// Expected when the reboot command is lost: the data arrived and the version was answered, but the
// bootloader is still listed when the time limit ends.
const QString STILL_THERE = QStringLiteral(
    "Error: The bootloader is still there 300 ms after the transfer: it did not take the image (a frame was most "
    "likely lost on the way), and the keyboard waits in its bootloader. Flash the package again");

TEST_P(FirmwareUpdateOutcomes, SayDoneOnlyOnceTheBootloaderLeftAndTheKeyboardIsBack)
{
    const OutcomeRow& row = GetParam();
    if (row.from_keyboard)
        plug_keyboard(row.adjust);
    else
        plug_bootloader(row.adjust);

    const FlashRun run = run_flash(update, package(), row.restore);

    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_EQ(run.success, row.success);
    QString last = run.log.last();
    // The note exists only if there was a layout to bring back, so it is checked and skipped for
    // failed runs with a restore. Other runs end with the outcome itself.
    if (row.restore && !row.success) {
        // The way back comes last, with the file that holds it.
        EXPECT_TRUE(last.startsWith(BACKUP_NOTE_START + update.backup_path())) << last.toStdString();
        last = run.log.at(run.log.size() - 2);
    }
    EXPECT_EQ(last, row.last_lines) << run.log.join('\n').toStdString();
    // Looks through the whole log and not just its end, so a "Done!" printed too early, before the
    // failure was noticed, is caught as well.
    EXPECT_EQ(run.log.contains("Done!"), row.success);
}

// The rows pair each way of losing something with the point where it can be noticed: a lost data
// frame before the reboot, a lost reboot while waiting for the bootloader to leave, and a missing
// keyboard during the last search. Losing a frame gives the same message with and without a
// restore.
INSTANTIATE_TEST_SUITE_P(
    Rows, FirmwareUpdateOutcomes,
    testing::Values(OutcomeRow{"bootloader_flashed_whole", false, false, [](sim::SimOptions&) {}, true, "Done!"},
                    OutcomeRow{"bootloader_losing_a_frame", false, false,
                               [](sim::SimOptions& o) { o.faults.drop_data_frame = 2; }, false, FRAME_LOST},
                    OutcomeRow{"bootloader_losing_the_reboot", false, false,
                               [](sim::SimOptions& o) { o.faults.lose_reboot = true; }, false, STILL_THERE},
                    OutcomeRow{"keyboard_without_restore_losing_a_frame", true, false,
                               [](sim::SimOptions& o) { o.bootloader_faults.drop_data_frame = 4; }, false, FRAME_LOST},
                    OutcomeRow{"keyboard_with_restore_losing_a_frame", true, true,
                               [](sim::SimOptions& o) { o.bootloader_faults.drop_data_frame = 4; }, false, FRAME_LOST},
                    OutcomeRow{"keyboard_without_restore", true, false, [](sim::SimOptions&) {}, true, "Done!"},
                    OutcomeRow{"keyboard_that_never_comes_back", true, true,
                               [](sim::SimOptions& o) { o.bootloader_faults.never_come_back = true; }, false,
                               "Error: The keyboard did not come back within 300 ms after flashing"}),
    [](const testing::TestParamInfo<OutcomeRow>& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdateTest, ABootloaderLeftMidTransferIsCaughtUpAndFlashedFromTheStart)
{
    auto bootloader = plug_bootloader();
    // Four of the six frames are still missing, so the next four frames are swallowed as image
    // data. The first query therefore gets no answer, although nothing is wrong with the
    // bootloader.
    interrupt_transfer(*bootloader);

    const FlashRun run = run_flash(update, package(), false);

    EXPECT_TRUE(run.success) << run.log.join('\n').toStdString();
    EXPECT_TRUE(run.log.contains(
        "* The bootloader does not answer: a transfer to it was most likely interrupted, and it takes everything it "
        "gets as the rest of that image. Kelo fills it up and starts again once the bootloader answers. Should it "
        "never answer, unplug the keyboard and plug it back in (or switch it off and on), then flash again."));
    // Of the 64 queries sent in the burst, three complete the old image and 61 are answered. One
    // more version query then begins the real transfer, which makes the 1 + 64 + 1 entries in the
    // trace below.
    EXPECT_TRUE(run.log.contains("* The bootloader answers again; flashing from the start"));
    EXPECT_EQ(run.log.last(), "Done!");
    // The first version query and three of the burst after it fill the old
    // transfer; the rest of the burst is answered, and the transfer starts
    // over with the version asked once more.
    EXPECT_EQ(bootloader_trace(bootloader->request_log()),
              (QVector<QString>(1 + 64 + 1, "version").toList() +
               QStringList{"uid", "start 6", "data x6", "version", "reboot"}));
    // The received image has to be the new one alone. Neither the two old blocks nor the version
    // queries that filled up the rest may be left in it.
    EXPECT_EQ(bootloader->state().flash_image, padded_firmware_image(image()));
}

TEST_F(FirmwareUpdateTest, ABootloaderThatGoesWhileCaughtUpEndsTheCatchingUpAtOnce)
{
    // As above, but the bootloader is gone after two frames: filling the
    // rest of an image it never gets would only keep the user waiting.
    auto bootloader = plug_bootloader([](sim::SimOptions& o) { o.faults.vanish_after = 2; });
    interrupt_transfer(*bootloader);

    const FlashRun run = run_flash(update, package(), false);

    EXPECT_FALSE(run.success);
    EXPECT_EQ(run.log.last(), "Error: The bootloader stopped taking frames. Unplug the keyboard and plug it back in "
                              "(or switch it off and on), then flash again");
    // Four frames would have been needed, but the bootloader is gone after two. Exactly two
    // requests show that the update stopped there and did not go on through the rest of the burst.
    EXPECT_EQ(bootloader->request_log().size(), 2u);
}

// The keyboard does restart, but its confirmation never arrives. Treating that as a failure would
// leave the user with a keyboard in its bootloader and no update running, so the update logs the
// doubt and goes on to search for the bootloader.
TEST_F(FirmwareUpdateTest, AJumpWhoseAnswerIsLostIsFollowedIntoTheBootloader)
{
    auto keyboard = plug_keyboard([](sim::SimOptions& o) { o.faults.lose_jump_reply = true; });
    const FirmwareState before(keyboard->state());

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_TRUE(run.success) << run.log.join('\n').toStdString();
    EXPECT_TRUE(run.log.contains("The keyboard did not confirm the restart (failed to communicate with the device); "
                                 "it may be in its bootloader already"));
    EXPECT_EQ(run.log.last(), "Done!");
    EXPECT_TRUE(FirmwareState(devices().back()->state()) == before);
}

// The same lost confirmation, but this time no bootloader appears either. The doubtful restart
// then ends like any search that ran out of time, with the error first and the way to recover the
// layout after it.
TEST_F(FirmwareUpdateTest, AJumpWhoseAnswerIsLostAndNoBootloaderEndsWithTheWayBack)
{
    plug_keyboard([](sim::SimOptions& o) {
        o.faults.lose_jump_reply = true;
        o.bootloader_after_reset = false;
    });

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_FALSE(run.success);
    ASSERT_GE(run.log.size(), 2);
    EXPECT_EQ(run.log.at(run.log.size() - 2),
              "Error: No Kelo Bootloader with ID 5A1E0C0FFEE0B0A7 appeared within 300 ms after the restart. The "
              "keyboard may be waiting in its bootloader: flash it again once it is listed");
    EXPECT_EQ(run.log.last(),
              BACKUP_NOTE_START + update.backup_path() +
                  "; once the keyboard is back, load it with \"Load saved layout...\" or run: kelo-cli restore " +
                  update.backup_path());
    // The layout stays pending although the update failed, because the bootloader may still turn
    // up later and be flashed again.
    EXPECT_TRUE(update.restore_pending());
}

struct UnlockRow {
    const char* name;
    // Called in place of the dialog. What it returns or throws decides how the update goes on.
    std::function<int(Keyboard&)> unlock;
    QString message;
};

class FirmwareUpdateUnlock : public FirmwareUpdateTest, public testing::WithParamInterface<UnlockRow> {};

// The unlock is the last step before the restart, so a failure here leaves the keyboard running
// with its layout intact. That is why nothing is pending afterwards and the device list does not
// need to be read again.
TEST_P(FirmwareUpdateUnlock, AKeyboardLeftLockedStaysWhereItIs)
{
    auto keyboard = plug_keyboard();
    // Replaces the function that plug_keyboard() installed, so it has to come after that call.
    update.set_unlock(GetParam().unlock);

    const FlashRun run = run_flash(update, package(), true);

    EXPECT_EQ(run.finished_signals, 1);
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.refresh);
    EXPECT_EQ(run.log.last(), GetParam().message);
    EXPECT_TRUE(keyboard->present());
    EXPECT_FALSE(update.restore_pending());
    // Still just the keyboard: it never restarted, so no bootloader was plugged.
    EXPECT_EQ(devices().size(), 1u);
}

// In the first row the unlock returns normally without having unlocked anything, and it is the
// jump that fails. In the second it throws, and the text of the exception reaches the log behind
// "Error: ".
INSTANTIATE_TEST_SUITE_P(Rows, FirmwareUpdateUnlock,
                         testing::Values(UnlockRow{"not_unlocked", [](Keyboard&) { return 0; },
                                                   "Error: the keyboard refused to jump to the bootloader"},
                                         UnlockRow{"unlock_raises",
                                                   [](Keyboard&) -> int { throw Error("the unlock dialog failed"); },
                                                   "Error: the unlock dialog failed"}),
                         [](const testing::TestParamInfo<UnlockRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelo
