// The transfer to the bootloader (cmd_flash, send_retries, the worker)
// against the simulated bootloader.

#include "core/devices/kelo_device.h"
#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/firmware_package.h"
#include "core/firmware/flash_worker.h"
#include "support/flash_rig.h"
#include "support/qt_print.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QVector>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::bootloader_trace;
using test::FlashRig;

// Bytes in the order they travel on the wire. The printed ID reads them as a little-endian number,
// so a7 b0 e0 fe 0f 0c 1e 5a appears as 5A1E0C0FFEE0B0A7 in the expected logs.
const QByteArray UID = QByteArray::fromHex("a7b0e0fe0f0c1e5a");
const uint64_t BUILD_TIME = 1709294405; // 2024-03-01 12:00:05 UTC

// 3 whole blocks and 5 bytes: sent as 4 blocks, the last zero-filled.
QByteArray test_image(int length = 64 * 3 + 5)
{
    QByteArray image(length, '\0');
    // Since 7 is odd, the pattern repeats only after 256 bytes. Within the default 197 bytes no
    // two blocks are equal, so a swapped or repeated block shows up when the received image is
    // compared.
    for (int i = 0; i < length; ++i)
        image[i] = static_cast<char>(i * 7 + 1);
    // A block that starts like a command frame is data all the same.
    if (length >= 64 + 3)
        image.replace(64, 3, QByteArray("VC\x03", 3));
    return image;
}

// Collects what one cmd_flash call reported. The order is kept within each list but not between
// lists: a log line cannot be placed before or after a progress value.
struct Transfer {
    QStringList log;
    QList<double> progress;
    QStringList completions;
    QStringList errors;
};

// A test plugs a bootloader first and then calls flash(), which dereferences the entry made by
// plug_bootloader(). The simulated device stays in sim, so its request log and received image can
// be examined after the transfer.
class FirmwareTransfer : public testing::Test {
protected:
    // May be called again within one test: sim and entry then point to the new bootloader, while
    // the rig and its pause counter carry on.
    std::shared_ptr<sim::SimKeyboard> plug_bootloader(const std::function<void(sim::SimOptions&)>& adjust = {})
    {
        sim = rig.plug_bootloader(UID, adjust);
        entry = std::make_shared<KeloBootloader>(sim->descriptor());
        entry->open(std::nullopt);
        return sim;
    }

    // Runs one transfer on the calling thread. The callbacks refer to the local t, so none of them
    // may be called once cmd_flash has returned.
    Transfer flash(const QByteArray& package, bool insecure)
    {
        Transfer t;
        FlashCallbacks callbacks;
        callbacks.on_log = [&](const QString& line) { t.log << line; };
        callbacks.on_progress = [&](double fraction) { t.progress << fraction; };
        callbacks.on_complete = [&](const QString& message) { t.completions << message; };
        callbacks.on_error = [&](const QString& message) { t.errors << message; };
        cmd_flash(*entry, package, insecure, callbacks);
        return t;
    }

    FlashRig rig;
    std::shared_ptr<sim::SimKeyboard> sim;
    std::shared_ptr<KeloBootloader> entry;
};

class FirmwareTransferSignatures : public FirmwareTransfer, public testing::WithParamInterface<const char*> {};

TEST_P(FirmwareTransferSignatures, SendsTheZeroFilledImageBlockByBlockAndReboots)
{
    plug_bootloader();
    // 197 bytes need four blocks of 64, or 256 bytes, which leaves 256 - 197 = 59 bytes of zero
    // fill at the end.
    const QByteArray image = test_image();

    const Transfer t = flash(make_firmware_package(UID, BUILD_TIME, image, GetParam()), false);

    EXPECT_EQ(t.errors, QStringList());
    EXPECT_EQ(t.completions, QStringList{"The whole image was sent."});
    EXPECT_EQ(t.log, (QStringList{"* Firmware build date: 2024-03-01 12:00:05 (UTC)", "* Bootloader version: 1",
                                  "* Kelo ID: 5A1E0C0FFEE0B0A7", "Flashing...", "Rebooting..."}));
    // One value per block sent: with four blocks the fraction grows by 1/4 each time and ends at
    // exactly 1.
    EXPECT_EQ(t.progress, (QList<double>{0.25, 0.5, 0.75, 1.0}));
    // The version is asked again after the data. A bootloader still short of a frame would take
    // that query as image data, so an answer shows that the block count was reached before the
    // reboot is sent.
    EXPECT_EQ(bootloader_trace(sim->request_log()),
              (QStringList{"version", "uid", "start 4", "data x4", "version", "reboot"}));
    // What the bootloader received, byte for byte.
    EXPECT_EQ(sim->state().flash_image, image + QByteArray(59, '\0'));
    EXPECT_TRUE(sim->state().rebooted);
    EXPECT_EQ(sim->state().unexpected_frames, 0);
}

INSTANTIATE_TEST_SUITE_P(BothSignatures, FirmwareTransferSignatures, testing::Values("KELOFW00", "KELOFW01"));

TEST_F(FirmwareTransfer, InsecureModeIsAskedForJustBeforeTheReboot)
{
    plug_bootloader();

    // 64 bytes fill one block exactly, so no zero-filled block may follow. The image is also too
    // short for the command-like bytes test_image() puts at offset 64, which need at least 67
    // bytes.
    const Transfer t = flash(make_firmware_package(UID, BUILD_TIME, test_image(64)), true);

    EXPECT_EQ(t.completions, QStringList{"The whole image was sent."});
    EXPECT_EQ(bootloader_trace(sim->request_log()),
              (QStringList{"version", "uid", "start 1", "data x1", "version", "insecure", "reboot"}));
    EXPECT_TRUE(sim->state().flash_insecure);
}

// One way for a transfer to fail. The package is a function rather than bytes, so it is built when
// its row runs; the "blocks" row alone needs more than 4 MB.
struct FailureRow {
    const char* name;
    // Left empty in rows where the bootloader behaves normally and the package itself is at fault.
    std::function<void(sim::SimOptions&)> bootloader;
    std::function<QByteArray()> package;
    QString message;
    // What reached the bootloader before the transfer ended.
    QStringList frames;
};

class FirmwareTransferFailures : public FirmwareTransfer, public testing::WithParamInterface<FailureRow> {};

TEST_P(FirmwareTransferFailures, EndWithTheirMessageAndSendNothingMore)
{
    const FailureRow& row = GetParam();
    plug_bootloader(row.bootloader);

    // Insecure mode is requested in these rows, so an insecure command sent after the failure
    // would appear as an extra entry in the trace.
    const Transfer t = flash(row.package(), true);

    EXPECT_EQ(t.completions, QStringList());
    EXPECT_EQ(t.errors, QStringList{row.message});
    EXPECT_EQ(bootloader_trace(sim->request_log()), row.frames);
    EXPECT_FALSE(sim->state().rebooted);
}

QByteArray good_package()
{
    return make_firmware_package(UID, BUILD_TIME, test_image());
}

// The header takes the first 64 bytes, so offset 100 is byte 36 of the image. Flipping one bit
// there leaves the digest in the header as it was, and it no longer fits the image.
QByteArray bad_digest_package()
{
    QByteArray package = good_package();
    package[100] = static_cast<char>(package[100] ^ 1);
    return package;
}

// The first four rows fail on the package itself, so their frame lists are empty. In "blocks",
// 65535 * 64 + 1 bytes need 65536 blocks, one more than the limit. The later rows fail while
// talking to the bootloader, and their lists show how far it got: with drop_every = 2 the version
// is answered and the identifier is not, and refusing data frame 2 leaves one data frame in the
// log.
INSTANTIATE_TEST_SUITE_P(
    Rows, FirmwareTransferFailures,
    testing::Values(
        FailureRow{"signature",
                   {},
                   [] { return make_firmware_package(UID, 0, test_image(), "KELOFW99"); },
                   "Error: Invalid signature",
                   {}},
        FailureRow{"short",
                   {},
                   [] { return good_package().left(63); },
                   "Error: Firmware package is 63 bytes long, shorter than its 64-byte header. Check you've selected "
                   "the correct file",
                   {}},
        FailureRow{"digest",
                   {},
                   bad_digest_package,
                   QStringLiteral("Error: Firmware failed integrity check\n\texpected=%1\n\tgot=%2")
                       .arg(QString::fromLatin1(firmware_digest(test_image()).toHex()),
                            QString::fromLatin1(firmware_digest(bad_digest_package().mid(64)).toHex())),
                   {}},
        FailureRow{"blocks",
                   {},
                   [] { return make_firmware_package(UID, 0, QByteArray(65535 * 64 + 1, 'a')); },
                   "Error: Firmware image needs 65536 blocks of 64 bytes, more than the 65535 the bootloader can "
                   "take. Check you've selected the correct file",
                   {}},
        FailureRow{"version",
                   [](sim::SimOptions& o) { o.bootloader_version = 2; },
                   good_package,
                   "Error: Unsupported bootloader version",
                   {"version"}},
        FailureRow{"other_device",
                   {},
                   [] { return make_firmware_package(QByteArray::fromHex("0102030405060708"), 0, test_image()); },
                   "Error: Firmware package was built for different device\n\texpected=807060504030201\n\t"
                   "got=5A1E0C0FFEE0B0A7",
                   {"version", "uid"}},
        // Taken for a bootloader waiting for the rest of an interrupted
        // transfer: as many queries as the largest image has blocks follow.
        FailureRow{"version_reply_limit", [](sim::SimOptions& o) { o.faults.never_answer = true; }, good_package,
                   "Error: The bootloader did not answer the version query, nor any of 65535 more. Unplug the "
                   "keyboard and plug it back in (or switch it off and on), then flash again",
                   QVector<QString>(1 + 65535, "version").toList()},
        FailureRow{"identifier_reply_limit",
                   [](sim::SimOptions& o) { o.faults.drop_every = 2; },
                   good_package,
                   "Error: The bootloader did not answer the identifier query within 100 ms",
                   {"version", "uid"}},
        FailureRow{"short_write",
                   [](sim::SimOptions& o) { o.faults.refuse_data_frame = 2; },
                   good_package,
                   "Error while sending data, firmware is corrupted",
                   {"version", "uid", "start 4", "data x1"}},
        FailureRow{"failed_read",
                   [](sim::SimOptions& o) { o.faults.read_error_every = 1; },
                   good_package,
                   "Error: simulated read error",
                   {"version"}}),
    [](const testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// The same bootloader is flashed twice through one open entry: first with a package for a real
// identifier, which is refused, then with one whose identifier is eight 0xff bytes as well, which
// is accepted. The warning appears in both cases.
TEST_F(FirmwareTransfer, AnUnsetIdentifierIsWarnedAboutAndTakesOnlyAPackageForAnUnsetIdentifier)
{
    const QByteArray unset(8, '\xff');
    const QString warning = "\n\n\n!!! WARNING !!!\nBootloader UID is not set, make sure to configure it before "
                            "releasing production firmware\n!!! WARNING !!!\n\n";
    plug_bootloader([&](sim::SimOptions& o) { o.bootloader_uid = unset; });

    const Transfer other = flash(make_firmware_package(UID, 0, test_image()), false);
    EXPECT_TRUE(other.log.contains(warning));
    // "expected" is the identifier in the package and "got" the one the bootloader answered with.
    EXPECT_EQ(other.errors, QStringList{"Error: Firmware package was built for different device\n\t"
                                        "expected=5A1E0C0FFEE0B0A7\n\tgot=FFFFFFFFFFFFFFFF"});

    const Transfer same = flash(make_firmware_package(unset, 0, test_image()), false);
    // Skips the two lines before these, the build date and the bootloader version. The warning has
    // to come directly after the ID it is about.
    EXPECT_EQ(same.log.mid(2, 2), (QStringList{"* Kelo ID: FFFFFFFFFFFFFFFF", warning}));
    EXPECT_EQ(same.completions, QStringList{"The whole image was sent."});
}

// A frame gets 200 attempts in total, with a pause between two attempts but none after the last.
// With 199 failures the 200th attempt succeeds after 199 pauses; with 200 failures the transfer
// gives up, also after 199 pauses.
TEST_F(FirmwareTransfer, NegativeWritesAreRetriedUpTo200Times)
{
    struct Row {
        int failures;
        bool flashed;
        int pauses;
    };
    for (const Row row : {Row{1, true, 1}, Row{199, true, 199}, Row{200, false, 199}}) {
        // The rig is shared by the three rows, so the counter has to start from zero for each. The
        // bootloaders are told apart by a path that contains the row's failure count.
        rig.pauses = 0;
        plug_bootloader([&](sim::SimOptions& o) {
            o.path = QByteArray("/sim/bootloader-") + QByteArray::number(row.failures);
            o.faults.fail_data_frame = 2;
            o.faults.fail_data_frame_times = row.failures;
        });

        const Transfer t = flash(make_firmware_package(UID, 0, test_image()), false);

        EXPECT_EQ(t.completions.size(), row.flashed ? 1 : 0) << row.failures;
        EXPECT_EQ(t.errors,
                  row.flashed ? QStringList() : QStringList{"Error while sending data, firmware is corrupted"})
            << row.failures;
        EXPECT_EQ(rig.pauses, row.pauses) << row.failures;
        // Retrying must not leave a block twice in the image or drop one, so the received bytes
        // are compared and not just the completion.
        if (row.flashed) {
            EXPECT_EQ(sim->state().flash_image, padded_firmware_image(test_image()));
        }
    }
}

TEST_F(FirmwareTransfer, AFrameOfAnyOtherLengthIsRefusedBeforeItIsWritten)
{
    plug_bootloader();
    // The length that is accepted is 64, so 63 and 65 test both sides of it and 0 the empty frame.
    for (int length : {0, 63, 65}) {
        try {
            send_retries(*entry, QByteArray(length, 'x'));
            ADD_FAILURE() << "no error for " << length;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "sending invalid data length");
        }
    }
    // A request count of zero shows that the length is checked before the device is touched. The
    // valid frame after it shows that the refusals left the entry usable.
    EXPECT_EQ(sim->request_count(), 0u);
    EXPECT_TRUE(send_retries(*entry, kebl_command(KEBL_CMD_VERSION)));
}

TEST_F(FirmwareTransfer, TheWorkerReportsThroughQueuedSignalsAndEndsOnError)
{
    plug_bootloader([](sim::SimOptions& o) { o.faults.read_error_every = 1; });
    FlashWorker failing(entry, good_package(), false);
    // The spies are attached before start(), so a failure right at the beginning of the transfer
    // is recorded too.
    QSignalSpy errors(&failing, &FlashWorker::error);
    QSignalSpy completions(&failing, &FlashWorker::complete);
    failing.start();
    // QSignalSpy::wait() runs the event loop and counts only signals that arrive during the call.
    // The second wait is for the worker itself to end, before it goes out of scope.
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_TRUE(failing.wait(10000));
    EXPECT_EQ(errors.first().at(0).toString(), "Error: simulated read error");
    EXPECT_TRUE(completions.isEmpty());
}

// 1000 blocks would give 1000 progress values, from 0.001 to 1. The worker passes one on only when
// the whole percent changes, which leaves the 101 values from 0 to 100.
TEST_F(FirmwareTransfer, TheWorkerSignalsProgressOncePerWholePercent)
{
    plug_bootloader();
    // 1000 blocks: every block is a tenth of a percent.
    FlashWorker worker(entry, make_firmware_package(UID, 0, QByteArray(64 * 1000, 'q')), false);
    QSignalSpy progress(&worker, &FlashWorker::progress);
    QSignalSpy completions(&worker, &FlashWorker::complete);
    QStringList lines;
    QObject::connect(&worker, &FlashWorker::log_line, [&](const QString& line) { lines << line; });
    worker.start();
    ASSERT_TRUE(completions.wait(30000));
    EXPECT_TRUE(worker.wait(10000));
    EXPECT_EQ(progress.size(), 101); // 0 % after the first block, then 1 % to 100 %
    EXPECT_DOUBLE_EQ(progress.last().at(0).toDouble(), 1.0);
    EXPECT_EQ(lines.last(), "Rebooting...");
    // 64000 bytes are a whole number of blocks, so the received image is as long as the one in the
    // package, without any fill.
    EXPECT_EQ(sim->state().flash_image.size(), 64 * 1000);
}

} // namespace
} // namespace kelo
