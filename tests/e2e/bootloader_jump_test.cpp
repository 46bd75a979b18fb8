/*
 * Follows the request that makes a keyboard leave for its bootloader, from the protocol call up to
 * the command line. Most tests open a keyboard on an in-process simulator, call reset and then
 * look at three things: the requests that arrived, whether the keyboard is still present, and
 * whether the connection is still open. A jump closes the connection, while a refusal or a missing
 * answer raises an Error and keeps it open. The last test repeats the jump with a simulator in a
 * process of its own, found through a directory of virtual devices.
 */
#include "core/devices/discovery.h"
#include "core/devices/kelo_device.h"
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "support/cli_capture.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/sim_process.h"
#include "support/test_definitions.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::SimConnection;

sim::SimOptions jump_options(bool unlocked)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(test::grid_definition(1, 2, test::all_positions(1, 2)).dump());
    options.layers = 1;
    options.unlocked = unlocked;
    // Eight different bytes, so that the tests can see the byte order: the bootloader reports them
    // lowest first, as 88 77 66 55 44 33 22 11.
    options.keyboard_id = 0x1122334455667788ULL;
    return options;
}

TEST(BootloaderJump, TheKeyboardAnswersLeavesAndItsBootloaderAppears)
{
    auto options = jump_options(true);
    options.bootloader_after_reset = true;
    SimConnection link(options);
    auto keyboard = link.open();
    // Opening the keyboard sends requests as well; without clearing them the count of one below
    // would not hold.
    link.sim->clear_request_log();

    reset(*keyboard);

    const auto log = link.sim->request_log();
    ASSERT_EQ(log.size(), 1u);
    // A leading zero byte, the command 0x0B, then zeros up to MSG_LEN bytes of payload, so the
    // report is MSG_LEN + 1 bytes long.
    EXPECT_EQ(log[0].report, QByteArray(1, '\0') + QByteArray(1, 0x0B) + QByteArray(MSG_LEN - 1, '\0'));
    EXPECT_FALSE(link.sim->present());
    EXPECT_EQ(keyboard->device_link()->dev(), nullptr);
    EXPECT_THROW(keyboard->get_unlock_status(), Error) << "the connection cannot send any more";

    // The bootloader is listed under a path of its own, with the keyboard's
    // identifier in wire order.
    const auto devices = link.backend->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, QByteArray("/sim/keyboard-bootloader"));
    // The backend is process-wide state. It is set before the bootloader object is created and
    // reset afterwards, so that later tests do not find this simulator.
    set_hid_backend(link.backend);
    KeloBootloader bootloader(devices[0]);
    EXPECT_EQ(bootloader.get_uid(), QByteArray::fromHex("8877665544332211"));
    set_hid_backend(nullptr);
}

TEST(BootloaderJump, WithoutTheOptionTheKeyboardJustLeaves)
{
    SimConnection link(jump_options(true));
    auto keyboard = link.open();

    reset(*keyboard);

    // Nothing is listed at all: the keyboard is gone, and without bootloader_after_reset nothing
    // takes its place.
    EXPECT_TRUE(link.backend->enumerate().empty());
}

TEST(BootloaderJump, ALockedKeyboardRefusesAndStaysOpen)
{
    SimConnection link(jump_options(false));
    auto keyboard = link.open();

    try {
        reset(*keyboard);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the keyboard refused to jump to the bootloader");
    }

    EXPECT_TRUE(link.sim->present());
    EXPECT_NE(keyboard->device_link()->dev(), nullptr);
    // Status 0 means still locked. That the call returns at all shows that the refusal did not
    // close the connection.
    EXPECT_EQ(keyboard->get_unlock_status(), 0) << "the connection still talks to the keyboard";
}

TEST(BootloaderJump, AKeyboardThatDoesNotAnswerIsAskedOnceAndStaysOpen)
{
    SimConnection link(jump_options(true));
    auto keyboard = link.open();
    link.sim->clear_request_log();
    // Set only after opening, because opening needs answers from the keyboard.
    link.sim->faults().never_answer = true;

    try {
        reset(*keyboard);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to communicate with the device");
    }

    // One request means that reset does not retry after silence.
    EXPECT_EQ(link.sim->request_count(), 1u);
    EXPECT_NE(keyboard->device_link()->dev(), nullptr);
}

TEST(BootloaderJump, TheOutOfProcessSimulatorServesTheBootloaderNextToTheKeyboard)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString definition = root.filePath("definition.json");
    QFile file(definition);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(test::grid_definition(1, 2, test::all_positions(1, 2)).dump()));
    file.close();
    ASSERT_TRUE(QDir().mkpath(root.filePath("devices")));
    test::SimProcess sim;
    ASSERT_TRUE(
        sim.start(root.filePath("devices/kb"), {"--definition", definition, "--layers", "1", "--unlocked",
                                                "--keyboard-id", "0x1122334455667788", "--bootloader-after-reset"}))
        << sim.error().toStdString();
    set_hid_backend(std::make_shared<VirtualBackend>(root.filePath("devices")));

    const auto result = test::run_cli_captured({"reboot-bootloader"});
    ASSERT_EQ(result.rc, 0) << result.err.toStdString();

    QByteArray out;
    QDeadlineTimer deadline(30000);
    // Output may arrive in pieces, so it is collected until the line is complete. The short waits
    // let the loop notice the 30 second deadline.
    while (!out.contains("bootloader ready\n") && !deadline.hasExpired()) {
        sim.process().waitForReadyRead(100);
        out += sim.process().readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("bootloader ready\n")) << out.toStdString();
    // The keyboard's descriptor has to be gone by now, which leaves the bootloader as the only
    // device listed below.
    EXPECT_FALSE(QFile::exists(root.filePath("devices/kb/descriptor.json")));
    const auto devices = hid()->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].path.endsWith("devices/kb-bootloader")) << devices[0].path.toStdString();
    EXPECT_EQ(KeloBootloader(devices[0]).get_uid(), QByteArray::fromHex("8877665544332211"));
    set_hid_backend(nullptr);
    EXPECT_TRUE(sim.stop());
    // Stopping the simulator also removes the bootloader's directory, so no stale device remains
    // to be listed.
    EXPECT_FALSE(QDir(root.filePath("devices/kb-bootloader")).exists());
}

} // namespace
} // namespace kelo
