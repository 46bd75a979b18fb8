/*
 * Runs device discovery, identifier queries, the command line and background refresh against
 * simulated keyboards and bootloaders instead of real hardware. Tests install a process-wide HID
 * backend with set_hid_backend and clear it again when they end, so production code reaches the
 * simulators through its ordinary calls. One group uses an in-process simulator whose request log
 * and faults can be inspected and changed. The other starts simulator processes inside a temporary
 * folder and reads them through VirtualBackend. Expected listings compare titles, paths and order
 * together, so the names given to simulated devices matter.
 */
#include "cli/command.h"
#include "core/devices/autorefresh.h"
#include "core/devices/device_timing.h"
#include "core/devices/discovery.h"
#include "core/devices/udev_rules.h"
#include "core/hid/virtual_backend.h"
#include "sim/sim_backend.h"
#include "support/sim_process.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// vendorId 0xA103, productId 0x0014
const QString DEFINITION = QStringLiteral("corpus/definitions/ai03__orbit_x__orbit_x.json");

// Copies head to the front and leaves the rest zero, so report({0x00, 0xFE, 0x00}, 33) is a
// 33-byte buffer whose second byte is 0xFE. The head must not be longer than size, because the
// loop does no bounds check of its own.
QByteArray report(std::initializer_list<int> head, int size)
{
    QByteArray bytes(size, '\0');
    int i = 0;
    for (const int b : head) {
        bytes[i++] = static_cast<char>(b);
    }
    return bytes;
}

// The identifier queries, byte for byte, against the in-process simulator.
class Identifiers : public testing::Test {
protected:
    Identifiers()
    {
        // The pause hook records the requested delay and returns at once, so a test can check long
        // retry waits without spending the time. The shorter read timeout keeps the tests with
        // silent devices quick.
        DeviceTiming timing;
        timing.pause = [this](int ms) { pauses_.push_back(ms); };
        timing.uid_read_timeout_ms = 50;
        // The optional puts off building the scoped override until the timing values above have
        // been filled in.
        timing_.emplace(timing);
        set_hid_backend(backend_);
    }
    // Clears the global backend while backend_ is still alive, since members are destroyed after
    // this body; the next test then doesn't inherit this simulator.
    ~Identifiers() override { set_hid_backend(nullptr); }

    // Takes the ids and layout from the definition file, and a caller-chosen path so that several
    // keyboards can be plugged into one backend and looked up separately.
    sim::SimOptions keyboard_options(const QByteArray& path)
    {
        sim::SimOptions options = sim::options_for_definition_file(test::data_path(DEFINITION));
        options.path = path;
        return options;
    }

    // Declaration order matters for pauses_ and timing_: members are destroyed in reverse, so the
    // timing override, whose hook writes to pauses_, goes before the vector does.
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::vector<int> pauses_;
    std::optional<ScopedDeviceTiming> timing_;
};

// The 64-bit id travels least significant byte first: 0x0123456789ABCDEF is returned as EF CD AB
// 89 67 45 23 01, and get_uid hands these bytes on without reversing them.
TEST_F(Identifiers, KeyboardAnswersItsIdInWireOrder)
{
    sim::SimOptions options = keyboard_options("/sim/kb");
    options.keyboard_id = 0x0123456789ABCDEFULL;
    const auto keyboard = backend_->plug(options);
    const KeloKeyboard entry(keyboard->descriptor(), false, false);

    EXPECT_EQ(entry.get_uid(), QByteArray::fromHex("EFCDAB8967452301"));

    const auto log = keyboard->request_log();
    // Exactly one request is allowed, so an added probe or retry on a healthy keyboard fails here.
    // Comparing the whole 33 bytes also pins the zero padding.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].report, report({0x00, 0xFE, 0x00}, 33));
}

// Unlike the keyboard's number, the bootloader's uid is configured as bytes and comes back in the
// same order. Its request is 65 bytes long rather than 33, with 'V', 'C', 0x01 following the
// leading zero.
TEST_F(Identifiers, BootloaderAnswersItsUid)
{
    sim::SimOptions options;
    options.path = "/sim/bl";
    options.bootloader = true;
    options.bootloader_uid = QByteArray::fromHex("1122334455667788");
    const auto bootloader = backend_->plug(options);
    const KeloBootloader entry(bootloader->descriptor());

    EXPECT_EQ(entry.get_uid(), QByteArray::fromHex("1122334455667788"));

    const auto log = bootloader->request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].report, report({0x00, 'V', 'C', 0x01}, 65));
}

// Separates two failures that both yield an empty uid: a device that opens but stays silent costs
// no pause, while one that can't be opened is met with ten pauses of 1000 ms.
TEST_F(Identifiers, EmptyWhenSilentOrUnopenable)
{
    sim::SimOptions silent = keyboard_options("/sim/silent");
    silent.faults.never_answer = true;
    sim::SimOptions locked = keyboard_options("/sim/locked");
    locked.faults.open_error = QStringLiteral("Permission denied");
    sim::SimOptions silent_bootloader;
    silent_bootloader.path = "/sim/bl";
    silent_bootloader.bootloader = true;
    silent_bootloader.faults.never_answer = true;
    backend_->plug(silent);
    backend_->plug(locked);
    const auto bootloader = backend_->plug(silent_bootloader);

    EXPECT_EQ(KeloKeyboard(backend_->keyboard("/sim/silent")->descriptor(), false, false).get_uid(), QByteArray());
    EXPECT_EQ(KeloBootloader(bootloader->descriptor()).get_uid(), QByteArray());
    // Has to come before the locked keyboard is queried, because pauses_ accumulates over the
    // whole test.
    EXPECT_TRUE(pauses_.empty());

    EXPECT_EQ(KeloKeyboard(backend_->keyboard("/sim/locked")->descriptor(), false, false).get_uid(), QByteArray());
    // The parentheses build ten elements of value 1000; braces would build the two-element list
    // 10, 1000.
    EXPECT_EQ(pauses_, std::vector<int>(10, 1000));
}

// Sending 32 bytes returns 33, so the count covers one byte more than the caller passed, while
// recv returns the 32 bytes without an extra one.
TEST_F(Identifiers, OpenedKeyboardTalksThroughItsHandle)
{
    const auto keyboard = backend_->plug(keyboard_options("/sim/kb"));
    KeloKeyboard entry(keyboard->descriptor(), false, false);
    entry.open(std::nullopt);

    // VIA protocol version query.
    ASSERT_EQ(entry.send(report({0x01}, 32)), 33);
    const QByteArray reply = entry.recv(32, 1000);

    ASSERT_EQ(reply.size(), 32);
    // The reply repeats command 0x01 and then carries the version high byte first: 00 09 is
    // protocol 9.
    EXPECT_EQ(reply.left(3), QByteArray::fromHex("010009"));
    entry.close();
    EXPECT_EQ(entry.dev(), nullptr);
}

// Devices served by kelo-sim processes in a virtual HID folder, seen through
// the virtual backend as the program sees them.
class VirtualDevices : public testing::Test {
protected:
    // root_ is already constructed when this body runs, so the backend gets the path of an
    // existing folder.
    VirtualDevices() { set_hid_backend(std::make_shared<VirtualBackend>(root_.path())); }
    ~VirtualDevices() override { set_hid_backend(nullptr); }

    QByteArray path(const QString& name) const { return QDir(root_.path()).absoluteFilePath(name).toUtf8(); }

    // Plugging a name a second time replaces the earlier SimProcess. The returned reference points
    // at a heap object, so later plugs under other names leave it valid. EXPECT is used because an
    // ASSERT can't return from a function that yields a value.
    test::SimProcess& plug(const QString& name, const QStringList& args)
    {
        sims_[name] = std::make_unique<test::SimProcess>();
        test::SimProcess& sim = *sims_[name];
        EXPECT_TRUE(sim.start(QString::fromUtf8(path(name)), args)) << sim.error().toStdString();
        return sim;
    }

    // Stops the process but keeps its entry in sims_. A name that was not plugged makes at()
    // throw, which fails the test.
    void unplug(const QString& name) { EXPECT_TRUE(sims_.at(name)->stop()); }

    // Extra arguments follow the definition, and tests use them to replace values taken from it,
    // such as --vid FEED in place of A103.
    static QStringList keyboard(const QStringList& more = {})
    {
        return QStringList{"--definition", test::data_path(DEFINITION)} + more;
    }

    // One device for each matching rule. The a to d prefixes match the order the expected listings
    // rely on. c_via keeps the product keyboard's ids but drops the extension, so a definition has
    // to vouch for it; d_hand has ids that no definition in these tests names, so it needs
    // sideloading.
    void plug_all_kinds()
    {
        plug("a_product", keyboard({"--manufacturer", "ai03", "--name", "Orbit X"}));
        plug("b_bootloader", {"--bootloader", "--vid", "1209", "--pid", "BEEF"});
        plug("c_via", keyboard({"--serial", "ABC", "--no-extension", "--manufacturer", "", "--name", "Via Pad"}));
        plug("d_hand", keyboard({"--serial", "XYZ", "--vid", "FEED", "--pid", "0001", "--name", "Hand"}));
    }

    // Keeps the list's order, so comparing the result checks the sequence as well as the contents.
    std::vector<std::pair<QString, QByteArray>> titles_and_paths(const DeviceList& devices) const
    {
        std::vector<std::pair<QString, QByteArray>> result;
        for (const auto& device : devices) {
            result.emplace_back(device->title(), device->desc().path);
        }
        return result;
    }

    // Declared before sims_, so the simulator objects are destroyed first and the temporary folder
    // is removed after them.
    QTemporaryDir root_;
    std::map<QString, std::unique_ptr<test::SimProcess>> sims_;
};

TEST_F(VirtualDevices, EachKindIsFoundByItsRule)
{
    plug_all_kinds();
    // An empty object is enough as the definition: here the presence of the key for A103:0014 is
    // what admits c_via.
    const Json collection = {{"definitions", {{via_identifier(0xA103, 0x0014).toStdString(), Json::object()}}}};

    using Listing = std::vector<std::pair<QString, QByteArray>>;
    // With no definitions and ids of -1, neither c_via nor d_hand qualifies, which leaves the two
    // devices recognised without outside help.
    const Listing plain = titles_and_paths(find_kelo_devices(Json{{"definitions", Json::object()}}, -1, -1, true));
    EXPECT_EQ(plain,
              (Listing{{"ai03 Orbit X", path("a_product")}, {"Kelo Bootloader [1209:BEEF]", path("b_bootloader")}}));

    // The product keyboard shares the VIA keyboard's ids but is matched by its
    // marker first.
    const Listing with_collection = titles_and_paths(find_kelo_devices(collection, -1, -1, true));
    EXPECT_EQ(with_collection, (Listing{{"ai03 Orbit X", path("a_product")},
                                        {"Kelo Bootloader [1209:BEEF]", path("b_bootloader")},
                                        {"Via Pad [VIA]", path("c_via")}}));

    const Listing sideloaded = titles_and_paths(find_kelo_devices(collection, 0xFEED, 0x0001, true));
    EXPECT_EQ(sideloaded.back(), std::make_pair(QStringLiteral("Kelo Hand [sideload]"), path("d_hand")));

    // Ids 0 and 0 request the dummy entry instead of a sideloaded device. The count of four is
    // a_product, b_bootloader, c_via and the dummy, so d_hand has dropped out again.
    const Listing with_dummy = titles_and_paths(find_kelo_devices(collection, 0, 0, true));
    EXPECT_EQ(with_dummy.size(), 4u);
    EXPECT_EQ(with_dummy.back(), std::make_pair(QStringLiteral("[Dummy Keyboard]"), QByteArray("/dummy/keyboard")));
}

TEST_F(VirtualDevices, BootloaderUidThroughTheVirtualFolder)
{
    plug("bl", {"--bootloader", "--bootloader-uid", "0102030405060708"});

    // Passes absent sideload ids, where the neighbouring test passes -1; the bootloader needs
    // neither ids nor definitions to be found.
    const DeviceList devices =
        find_kelo_devices(Json{{"definitions", Json::object()}}, std::nullopt, std::nullopt, true);

    ASSERT_EQ(devices.size(), 1u);
    // The list holds a common base type, so the cast both proves which class discovery chose and
    // gives access to the bootloader's own get_uid.
    const auto* bootloader = dynamic_cast<const KeloBootloader*>(devices[0].get());
    ASSERT_NE(bootloader, nullptr);
    EXPECT_EQ(bootloader->get_uid(), QByteArray::fromHex("0102030405060708"));
}

TEST_F(VirtualDevices, CliListsTheDevicesFound)
{
    plug("a_product", keyboard({"--manufacturer", "ai03", "--name", "Orbit X"}));
    plug("b_bootloader", {"--bootloader", "--vid", "1209", "--pid", "BEEF"});
    QString out;
    QString err;
    QTextStream out_stream(&out);
    QTextStream err_stream(&err);

    const int rc = cli::run_cli({"list", "--json"}, out_stream, err_stream);
    out_stream.flush();

    ASSERT_EQ(rc, 0) << err.toStdString();
    const Json listed = Json::parse(out.toStdString());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["title"], "ai03 Orbit X");
    EXPECT_EQ(listed[0]["kind"], "keyboard");
    EXPECT_EQ(listed[0]["path"], path("a_product").toStdString());
    // The ids are JSON numbers, not hex text: 0xA103 is written as 41219 and 0x0014 as 20.
    EXPECT_EQ(listed[0]["vendor_id"], 0xA103);
    EXPECT_EQ(listed[0]["product_id"], 0x0014);
    EXPECT_EQ(listed[1]["title"], "Kelo Bootloader [1209:BEEF]");
    EXPECT_EQ(listed[1]["kind"], "bootloader");
}

TEST_F(VirtualDevices, PlugAndUnplugReachTheGuiThreadWithTheirChangedFlag)
{
    // Polling every 20 ms keeps the test short. Each wait below runs this thread's event loop and
    // returns once a signal arrives, so 30000 ms is a ceiling and not a delay.
    Autorefresh autorefresh(std::make_unique<AutorefreshThread>(20ms));
    QSignalSpy spy(&autorefresh, &Autorefresh::devices_updated);

    // First device with nothing selected: reported as changed, so the main
    // window opens it.
    plug("a_first", keyboard());
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_TRUE(spy.last().at(1).toBool());
    ASSERT_EQ(autorefresh.devices().size(), 1u);
    // The later flags depend on this selection: from here on, "changed" is judged against the
    // opened a_first.
    autorefresh.select_device(0);
    EXPECT_NE(autorefresh.current_device()->dev(), nullptr);

    // Another keyboard while one is open: the list grows, nothing reopens.
    plug("b_second", keyboard({"--name", "Second"}));
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_FALSE(spy.last().at(1).toBool());
    EXPECT_EQ(autorefresh.devices().size(), 2u);

    // The other one leaves: not the selected one, still not changed.
    unplug("b_second");
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_FALSE(spy.last().at(1).toBool());
    EXPECT_EQ(autorefresh.devices().size(), 1u);

    // The selected one leaves: changed.
    unplug("a_first");
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_TRUE(spy.last().at(1).toBool());
    EXPECT_TRUE(autorefresh.devices().empty());
    // Four signals for two plugs and two unplugs: the many polls in between that found nothing new
    // stayed quiet.
    EXPECT_EQ(spy.count(), 4);
}

} // namespace
} // namespace kelo

namespace kelo {
namespace {

// Keyboards the user may not open, served by kelo-sim with its socket
// closed to everybody, as a hidraw node without a udev rule.
TEST_F(VirtualDevices, KeyboardsThatCannotBeOpenedAreReportedWithTheReason)
{
    plug("a_product", keyboard({"--manufacturer", "ai03", "--name", "Orbit X", "--no-permission"}));
    plug("b_bootloader", {"--bootloader", "--vid", "1209", "--pid", "BEEF", "--no-permission"});
    plug("c_via",
         keyboard({"--serial", "ABC", "--no-extension", "--manufacturer", "", "--name", "Via Pad", "--no-permission"}));
    plug("d_hand",
         keyboard({"--serial", "XYZ", "--vid", "FEED", "--pid", "0001", "--name", "Hand", "--no-permission"}));
    plug("e_open", keyboard({"--manufacturer", "ai03", "--name", "Open"}));
    // Makes c_via match a rule, and the ids FEED:0001 passed below do the same for d_hand. Without
    // a match, neither would be reported as blocked.
    const Json collection = {{"definitions", {{via_identifier(0xA103, 0x0014).toStdString(), Json::object()}}}};

    BlockedList blocked;
    const DeviceList devices = find_kelo_devices(collection, 0xFEED, 0x0001, true, &blocked);

    // Bootloaders are listed without the raw HID test, as before.
    EXPECT_EQ(titles_and_paths(devices),
              (std::vector<std::pair<QString, QByteArray>>{{"Kelo Bootloader [1209:BEEF]", path("b_bootloader")},
                                                           {"ai03 Open", path("e_open")}}));
    std::vector<std::tuple<QString, QByteArray, QString>> seen;
    for (const auto& [device, reason] : blocked)
        seen.emplace_back(device->title(), device->desc().path, reason);
    // The reason names the socket inside the device's folder, not the folder itself, so the
    // expected text is the device path followed by /sock and the system's message.
    const auto denied = [this](const char* name) { return QString::fromUtf8(path(name)) + "/sock: Permission denied"; };
    EXPECT_EQ(seen, (std::vector<std::tuple<QString, QByteArray, QString>>{
                        {"ai03 Orbit X", path("a_product"), denied("a_product")},
                        {"Via Pad [VIA]", path("c_via"), denied("c_via")},
                        {"Kelo Hand [sideload]", path("d_hand"), denied("d_hand")}}));

    // A device that matches no rule is nobody's business, open or not.
    BlockedList without_rules;
    // Here only a_product is both recognised and closed: c_via and d_hand have lost their rules,
    // e_open can be opened, and the bootloader is listed without an open test.
    find_kelo_devices(Json{{"definitions", Json::object()}}, std::nullopt, std::nullopt, true, &without_rules);
    ASSERT_EQ(without_rules.size(), 1u);
    EXPECT_EQ(without_rules[0].device->desc().path, path("a_product"));
}

struct CliRun {
    int rc = 0;
    QString out;
    QString err;
};

// The streams write straight into the result's strings. They are flushed before the return because
// they are destroyed only after the return value has been formed.
CliRun run(const QStringList& args)
{
    CliRun result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.rc = cli::run_cli(args, out, err);
    out.flush();
    err.flush();
    return result;
}

// The exit code tells whether something usable was found: 1 while the sole keyboard is blocked, 0
// once an open one joins it. The blocked keyboard is printed in both cases.
TEST_F(VirtualDevices, CliListsABlockedKeyboardAndFailsWhenNothingCanBeUsed)
{
    plug("a_product", keyboard({"--manufacturer", "ai03", "--name", "Orbit X", "--no-permission"}));

    const CliRun blocked_only = run({"list"});
    EXPECT_EQ(blocked_only.rc, 1);
    EXPECT_EQ(blocked_only.out, "ai03 Orbit X (blocked A103:0014, " + QString::fromUtf8(path("a_product")) +
                                    "): cannot be opened: " + QString::fromUtf8(path("a_product")) +
                                    "/sock: Permission denied\n"
                                    "'kelo-cli udev-rule --install' installs the udev rule that lets you open it\n");

    const CliRun json = run({"list", "--json"});
    EXPECT_EQ(json.rc, 1);
    // Parsing would throw on trailing text, so this also proves that the udev hint from the plain
    // listing stays out of the JSON output.
    const Json listed = Json::parse(json.out.toStdString());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["kind"], "blocked");
    EXPECT_EQ(listed[0]["path"], path("a_product").toStdString());
    EXPECT_EQ(listed[0]["reason"], (path("a_product") + "/sock: Permission denied").toStdString());

    // One keyboard that can be used is enough to succeed; the blocked one is
    // still named.
    plug("b_open", keyboard({"--manufacturer", "ai03", "--name", "Open"}));
    const CliRun with_one = run({"list"});
    EXPECT_EQ(with_one.rc, 0);
    // Checks just the two ends of the output, which also fixes the order: blocked keyboards first,
    // usable ones last.
    EXPECT_TRUE(with_one.out.startsWith("ai03 Orbit X (blocked A103:0014, ")) << with_one.out.toStdString();
    EXPECT_TRUE(with_one.out.endsWith("ai03 Open (keyboard A103:0014, " + QString::fromUtf8(path("b_open")) + ")\n"))
        << with_one.out.toStdString();
}

TEST_F(VirtualDevices, CliUdevRulePrintsAndInstallsTheRuleForTheKeyboardsAttached)
{
    plug("a_product", keyboard({"--manufacturer", "ai03", "--name", "Orbit X", "--no-permission"}));
    plug("c_via", keyboard({"--serial", "ABC", "--no-extension", "--vid", "FEED", "--pid", "6060", "--name", "Pad",
                            "--no-permission"}));
    QTemporaryDir rules_dir;
    std::vector<QStringList> calls;
    // Replaces the real system: rules are looked up and installed in a temporary folder, and run
    // records the command and reports success, so no program is started. With privileged false,
    // the install has to go through pkexec.
    UdevSystem system;
    system.rule_dirs = QStringList{rules_dir.path()};
    system.install_dir = rules_dir.path();
    system.privileged = false;
    system.run = [&calls](const QString& program, const QStringList& args) {
        calls.push_back(QStringList{program} + args);
        return 0;
    };
    ScopedUdevSystem installed(system);
    QTemporaryDir files;
    const QString collection = files.filePath("via.json");
    {
        // The inner scope closes the file, and so writes out its buffered data, before the command
        // line opens it by name.
        QFile file(collection);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(
            Json{{"definitions", {{via_identifier(0xFEED, 0x6060).toStdString(), Json::object()}}}}.dump()));
    }
    const QString via_line = udev_rule_line(0xFEED, 0x6060);

    const CliRun printed = run({"udev-rule", "--via-definitions", collection});
    EXPECT_EQ(printed.rc, 0) << printed.err.toStdString();
    // Only c_via adds a line of its own, for FEED:6060. The product keyboard is attached too, yet
    // adds nothing beyond the general rules.
    EXPECT_EQ(printed.out, kelo_udev_rules() + via_line + "\n");
    EXPECT_TRUE(calls.empty());

    const CliRun done = run({"udev-rule", "--install", "--via-definitions", collection});
    EXPECT_EQ(done.rc, 0) << done.err.toStdString();
    ASSERT_EQ(calls.size(), 1u);
    // The hook stores the program ahead of its arguments, so first() is the program and last() is
    // the final argument, the target file.
    EXPECT_EQ(calls[0].first(), "pkexec");
    EXPECT_EQ(calls[0].last(), rules_dir.filePath("60-kelo.rules"));
    EXPECT_TRUE(done.err.startsWith("kelo-cli udev-rule: installed " + rules_dir.filePath("60-kelo.rules")))
        << done.err.toStdString();

    const CliRun refused = run({"udev-rule", "--json"});
    // A bad option gives 2, distinct from the 1 that the list command returns when it finds
    // nothing usable.
    EXPECT_EQ(refused.rc, 2);
    EXPECT_TRUE(refused.err.startsWith("kelo-cli udev-rule: unknown option '--json'\nusage: kelo-cli udev-rule "))
        << refused.err.toStdString();
}

} // namespace
} // namespace kelo

namespace kelo {
namespace {

// The refresh tells of blocked keyboards when they change, before the device
// list of the same refresh, against the in-process simulator.
TEST(BlockedRefresh, TellsOfEveryChangeBeforeTheDeviceList)
{
    auto backend = std::make_shared<sim::SimBackend>();
    set_hid_backend(backend);
    sim::SimOptions options = sim::options_for_definition_file(test::data_path(DEFINITION));
    options.path = "/sim/kb";
    options.faults.open_error = QStringLiteral("Permission denied");
    const auto keyboard = backend->plug(options);
    // The thread is not started; update() is called directly. Sender and receiver then share this
    // thread, so the lambdas run during the emit and told records the true order of the signals.
    AutorefreshThread thread;
    QStringList told;
    QObject::connect(&thread, &AutorefreshThread::blocked_updated, &thread, [&](const BlockedList& blocked) {
        QStringList entries;
        for (const auto& [device, reason] : blocked)
            entries << QString::fromUtf8(device->desc().path) + " " + reason;
        told << "blocked: " + entries.join(", ");
    });
    QObject::connect(&thread, &AutorefreshThread::devices_updated, &thread, [&](const DeviceList& devices, bool) {
        told << QStringLiteral("devices: %1").arg(devices.size());
    });

    // Four refreshes produce four entries, but not one apiece. The first reports the blocked
    // keyboard, and the second finds nothing new and stays silent. The third reports the changed
    // reason, and the fourth emits two signals: an empty blocked list, then one device. No
    // "devices: 0" appears earlier, because the list was still empty.
    thread.update();
    thread.update();
    // Changes the fault on the plugged keyboard in place, so the path stays the same and the
    // reason alone has to count as a change.
    keyboard->faults().open_error = QStringLiteral("Operation not permitted");
    thread.update();
    keyboard->faults().open_error.reset();
    thread.update();

    EXPECT_EQ(told, (QStringList{"blocked: /sim/kb Permission denied", "blocked: /sim/kb Operation not permitted",
                                 "blocked: ", "devices: 1"}));
    EXPECT_TRUE(thread.blocked().empty());
    // There is no fixture here to do this, so the test itself has to remove its backend from the
    // global slot.
    set_hid_backend(nullptr);
}

} // namespace
} // namespace kelo
