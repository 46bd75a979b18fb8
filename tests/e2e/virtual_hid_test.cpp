/*
 * Runs the virtual HID backend end to end against kelo-sim child processes, checking what
 * enumeration, opening, sending and reading give back over a temporary folder tree. A folder below
 * the fixture's root stands for a device: either a simulator fills and serves it, or a test writes
 * its files by hand. The usual path is to plug a simulator, enumerate or open by path, exchange
 * reports through hid_send, then stop the process and look at what is left of the folder. Some
 * tests go below the backend, with raw sockets, signals and /proc, to produce full connection
 * queues, killed simulators and exhausted file descriptors.
 */
#include "core/hid/serial_markers.h"
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "core/util/error.h"
#include "support/log_capture.h"
#include "support/sim_process.h"
#include "support/test_data.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelo {
namespace {

using test::bytes;
using test::padded;
using test::xz_decompress;

using test::SimProcess;

const QString DEFINITION = QStringLiteral("corpus/definitions/ai03__orbit_x__orbit_x.json");

uint32_t u32_le(const QByteArray& data, int offset)
{
    uint32_t value = 0;
    // Goes from the highest byte down, so the byte at `offset` ends up lowest: 10 02 00 00 gives
    // 0x0210, or 528. The cast keeps bytes from 0x80 up from being sign-extended into the upper
    // bits. The caller must supply at least four bytes from `offset` on.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(data[offset + i]);
    return value;
}

// A virtual HID folder with out-of-process simulators plugged into it.
class VirtualHidTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString folder(const QString& name) const { return QDir(root.path()).absoluteFilePath(name); }

    // Starts kelo-sim in root/`name`; the test fails when it does not come up.
    SimProcess& plug(const QString& name, const QStringList& args)
    {
        // Held by pointer, so the reference returned here stays valid when a later plug() makes
        // the vector grow.
        sims.push_back(std::make_unique<SimProcess>());
        SimProcess& sim = *sims.back();
        // A fatal ASSERT cannot be used in a function that returns a value, so after a failed
        // start the test goes on with a simulator that is not running.
        EXPECT_TRUE(sim.start(folder(name), args)) << sim.error().toStdString();
        return sim;
    }

    QStringList keyboard_args() const { return {QStringLiteral("--definition"), test::data_path(DEFINITION)}; }

    // The order of these members matters. The backend is built from root's path, and destruction
    // runs backwards, so the simulators go first and the temporary tree is removed last.
    QTemporaryDir root;
    VirtualBackend backend{root.path()};
    std::vector<std::unique_ptr<SimProcess>> sims;
};

TEST_F(VirtualHidTest, AKeyboardFolderIsEnumeratedWithItsDescriptor)
{
    plug("kb", keyboard_args() + QStringList{"--manufacturer", "Acme", "--name", "Orbit"});

    const std::vector<HidDescriptor> descs = backend.enumerate();

    // Fatal, because the lines below index the first element.
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].path, folder("kb").toUtf8());
    // The definition's vendorId and productId.
    EXPECT_EQ(descs[0].vendor_id, 0xA103);
    EXPECT_EQ(descs[0].product_id, 0x0014);
    EXPECT_EQ(descs[0].serial_number, KELO_SERIAL_NUMBER_MAGIC);
    EXPECT_EQ(descs[0].manufacturer_string, "Acme");
    EXPECT_EQ(descs[0].product_string, "Orbit");
    EXPECT_EQ(descs[0].usage_page, 0xFF60);
    EXPECT_EQ(descs[0].usage, 0x61);
}

TEST_F(VirtualHidTest, AKeyboardAnswersTheFirstStageCommands)
{
    plug("kb",
         keyboard_args() + QStringList{"--keyboard-id", "0x0102030405060708", "--layers", "3", "--kelo-protocol", "5"});
    auto handle = backend.device();
    handle->open_path(folder("kb").toUtf8());

    // The last two compared bytes carry the protocol number, high byte first: 9 here by default,
    // 0x0A in the test that passes --via-protocol 10.
    EXPECT_EQ(hid_send(*handle, bytes({0x01}), 20), padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    EXPECT_EQ(hid_send(*handle, bytes({0x11}), 20), padded(bytes({0x11, 0x03}), MSG_LEN));
    // Both numbers come back low byte first: protocol 5 in the first four bytes, then the keyboard
    // id in reversed byte order.
    EXPECT_EQ(hid_send(*handle, bytes({0xFE, 0x00}), 20),
              padded(bytes({5, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}), MSG_LEN));

    const uint32_t size = u32_le(hid_send(*handle, bytes({0xFE, 0x01}), 20), 0);
    QByteArray compressed;
    // Rounds up to whole blocks: a size of 2 * MSG_LEN + 5 takes three requests, a size of exactly
    // 2 * MSG_LEN takes two, and a size of zero takes none.
    for (uint32_t block = 0; block * MSG_LEN < size; ++block) {
        // The block number is sent low byte first, so block 258 goes out as 0x02, 0x01.
        const QByteArray reply = hid_send(
            *handle, bytes({0xFE, 0x02, static_cast<int>(block & 0xFF), static_cast<int>(block >> 8), 0, 0}), 20);
        // Cuts the last reply down to the bytes that still belong to the data. With a size of 2 *
        // MSG_LEN + 5, block 2 adds only 5 bytes, and the rest of that reply stays out of the
        // compressed stream.
        compressed += reply.left(static_cast<int>(std::min<uint32_t>(MSG_LEN, size - block * MSG_LEN)));
    }
    EXPECT_EQ(xz_decompress(compressed), test::read_data(DEFINITION));
}

TEST_F(VirtualHidTest, ClientsMayConnectCloseAndReconnect)
{
    plug("kb", keyboard_args());
    const HidDescriptor desc = backend.enumerate().at(0);
    // is_rawhid() is given a descriptor but no backend, so the process-wide backend has to be
    // pointed at this test's folder first.
    set_hid_backend(std::make_shared<VirtualBackend>(root.path()));
    // A shared_ptr built from nullptr with a deleter still runs that deleter. The global backend
    // is therefore reset on every way out of the test, including an exception, and does not leak
    // into the next one.
    const std::shared_ptr<void> restore(nullptr, [](void*) { set_hid_backend(nullptr); });

    // The raw HID test opens and closes a second handle while the keyboard is
    // open, as discovery does on Linux.
    auto keyboard = backend.device();
    keyboard->open_path(desc.path);
    EXPECT_TRUE(is_rawhid(desc, false));
    EXPECT_EQ(hid_send(*keyboard, bytes({0x01}), 20).left(3), bytes({0x01, 0x00, 0x09}));
    keyboard->close();

    // The same handle object is reopened each time, so close() has to leave it usable.
    for (int i = 0; i < 3; ++i) {
        keyboard->open_path(desc.path);
        // Without --layers the simulator reports four layers.
        EXPECT_EQ(hid_send(*keyboard, bytes({0x11}), 20).left(2), bytes({0x11, 0x04}));
        keyboard->close();
    }
}

TEST_F(VirtualHidTest, PlugAndUnplugAreFoldersAppearingAndVanishing)
{
    // Started in reverse name order, so finding a-keyboard first below shows that the list does
    // not follow the order of starting.
    plug("b-keyboard", keyboard_args());
    ASSERT_EQ(backend.enumerate().size(), 1u);
    SimProcess& second = plug("a-keyboard", keyboard_args() + QStringList{"--serial", "ABC"});

    const std::vector<HidDescriptor> both = backend.enumerate();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].path, folder("a-keyboard").toUtf8());
    EXPECT_EQ(both[0].serial_number, "ABC");
    EXPECT_EQ(both[1].path, folder("b-keyboard").toUtf8());

    // Opened before the simulator stops, to have a handle that outlives its device.
    auto handle = backend.device();
    handle->open_path(folder("a-keyboard").toUtf8());
    ASSERT_TRUE(second.stop(SIGINT));

    EXPECT_FALSE(QDir(folder("a-keyboard")).exists());
    const std::vector<HidDescriptor> left = backend.enumerate();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, folder("b-keyboard").toUtf8());
    // The open handle sees a gone device.
    EXPECT_THROW(handle->read(MSG_LEN, 1000), OsError);
    ScopedTransportTiming quick(TransportTiming{50, 1, {}});
    try {
        hid_send(*handle, bytes({0x01}), 3);
        // Reaching this line means hid_send() returned normally. FAIL records that and leaves the
        // test by a return, so the catch below does not swallow it.
        FAIL() << "sent to a gone device";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to communicate with the device");
    }
    EXPECT_THROW(handle->open_path(folder("a-keyboard").toUtf8()), OsError);

    // The front entry is b-keyboard, the first one plugged. It is stopped with SIGTERM where the
    // other got SIGINT, so both signals are shown to remove the folder.
    ASSERT_TRUE(sims.front()->stop(SIGTERM));
    EXPECT_FALSE(QDir(folder("b-keyboard")).exists());
    EXPECT_TRUE(backend.enumerate().empty());
}

TEST_F(VirtualHidTest, ABootloaderAnswersTheIdentifierQuery)
{
    plug("boot", {"--bootloader", "--keyboard-id", "0x1122334455667788", "--vid", "1209", "--pid", "0x4B42"});

    const HidDescriptor desc = backend.enumerate().at(0);
    EXPECT_EQ(desc.serial_number, KEBL_SERIAL_NUMBER_MAGIC);
    // --vid was given as 1209 without a prefix and is still read as hexadecimal.
    EXPECT_EQ(desc.vendor_id, 0x1209);
    EXPECT_EQ(desc.product_id, 0x4B42);

    auto handle = backend.device();
    handle->open_path(desc.path);
    // The zero byte in front is the report number, and write() counts it: 1 + 64 gives the 65
    // expected below.
    const QByteArray query = QByteArray(1, '\0') + pad_for_kebl(QByteArray("VC\x01", 3));
    ASSERT_EQ(handle->write(query), 65);
    // The id comes back low byte first, the reverse of how it is written on the command line.
    EXPECT_EQ(handle->read(8, 5000), bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST_F(VirtualHidTest, FirmwareOptionsShowInTheAnswers)
{
    plug("kb",
         keyboard_args() + QStringList{"--no-extension", "--via-protocol", "10", "--drop-every", "2", "--lzma-alone"});
    auto handle = backend.device();
    handle->open_path(backend.enumerate().at(0).path);
    int pauses = 0;
    // Declared after `pauses`, so it is destroyed before the counter its callback refers to.
    ScopedTransportTiming timing(TransportTiming{1000, 500, [&](int) { ++pauses; }});

    EXPECT_EQ(hid_send(*handle, bytes({0x01})), padded(bytes({0x01, 0x00, 0x0A}), MSG_LEN));
    // The second report goes unanswered; the third is the retry.
    EXPECT_EQ(hid_send(*handle, bytes({0xFE, 0x00}), 2), padded(bytes({0xFF, 0x00}), MSG_LEN));
    // Two attempts were allowed, with one pause between them. The 0xFF at the start of the reply
    // is the answer of a firmware run with --no-extension.
    EXPECT_EQ(pauses, 1);
}

TEST_F(VirtualHidTest, ADeviceThatVanishesRemovesItsFolder)
{
    SimProcess& sim = plug("kb", keyboard_args() + QStringList{"--vanish-after", "1"});
    auto handle = backend.device();
    handle->open_path(folder("kb").toUtf8());

    EXPECT_EQ(hid_send(*handle, bytes({0x01}), 20).left(3), bytes({0x01, 0x00, 0x09}));

    // No signal is sent here: the simulator has to end by itself, with exit code 0, and clear its
    // folder on the way out.
    ASSERT_TRUE(sim.wait_for_end());
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_FALSE(QDir(folder("kb")).exists());
    EXPECT_TRUE(backend.enumerate().empty());
}

TEST_F(VirtualHidTest, AMalformedDescriptorIsSkippedWithOneWarningNamingTheFolder)
{
    plug("good", keyboard_args());
    QDir(root.path()).mkdir("broken");
    QFile file(folder("broken") + "/descriptor.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The closing brace is left out on purpose, which makes the text invalid JSON.
    file.write(R"({"path": "x", "vendor_id": 1)");
    file.close();

    // Capturing starts before the first enumeration, since the warning is expected there and not
    // on the second pass.
    test::LogCapture log;
    EXPECT_EQ(backend.enumerate().size(), 1u);
    EXPECT_EQ(backend.enumerate().size(), 1u);

    const QStringList warnings = log.texts(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("virtual HID device " + folder("broken") +
                                       " skipped: malformed descriptor.json: not valid JSON"))
        << warnings[0].toStdString();

    // Another problem in the same folder is reported again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON this time, but without "usage". The changed message is what brings the second
    // warning, although the folder is the same.
    file.write(R"({"path": "x", "vendor_id": 1, "product_id": 2, "usage_page": 3})");
    file.close();
    EXPECT_EQ(backend.enumerate().size(), 1u);
    ASSERT_EQ(log.texts(QtWarningMsg).size(), 2);
    EXPECT_TRUE(log.texts(QtWarningMsg)[1].endsWith("malformed descriptor.json: missing member \"usage\""));
}

TEST_F(VirtualHidTest, AFolderWithoutSocketIsListedButCannotBeOpened)
{
    QDir(root.path()).mkdir("nosock");
    QFile file(folder("nosock") + "/descriptor.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The descriptor names a path that differs from the folder's own, and this is the path that
    // enumeration reports and open_path() is given. The decimal usage values equal 0xFF60 and
    // 0x61.
    file.write(R"({"path":"/virtual/nosock","vendor_id":1,"product_id":2,"usage_page":65376,"usage":97})");
    file.close();
    // An empty folder, which must not be counted as a device.
    QDir(root.path()).mkdir("not-yet-a-device");

    const std::vector<HidDescriptor> descs = backend.enumerate();
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].path, "/virtual/nosock");
    auto handle = backend.device();
    EXPECT_THROW(handle->open_path("/virtual/nosock"), OsError);
    EXPECT_THROW(handle->open_path("/virtual/absent"), OsError);
}

TEST_F(VirtualHidTest, TheSimulatorRefusesBadArgumentsAndForeignFolders)
{
    QDir(root.path()).mkpath("taken");
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(folder("taken") + "/keep.txt").open(QIODevice::WriteOnly);

    struct Case {
        QStringList args;
        const char* message;
    };
    // The cases share exit code 2, so the stderr fragment is what tells the reasons apart. As
    // --vid is hexadecimal, 12345 means 74565, which does not fit in 16 bits.
    const std::vector<Case> cases{
        {QStringList{"--dir", folder("taken")} + keyboard_args(), "holds keep.txt"},
        {{"--dir", folder("x")}, "--definition FILE is required"},
        {{"--definition", test::data_path(DEFINITION)}, "--dir DIR is required"},
        {QStringList{"--dir", folder("x"), "--vid", "12345"} + keyboard_args(), "--vid"},
        {{"--dir", folder("x"), "--definition", test::data_path("corpus/README.md")}, "not valid JSON"},
    };
    for (const Case& c : cases) {
        // Started directly, because plug() would report a simulator that does not come up as a
        // failure.
        QProcess sim;
        sim.start(SimProcess::binary(), c.args);
        ASSERT_TRUE(sim.waitForFinished(30000));
        EXPECT_EQ(sim.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(sim.readAllStandardError().contains(c.message)) << c.message;
    }
    EXPECT_TRUE(QFile::exists(folder("taken") + "/keep.txt"));
    // A refused start must not leave a new folder behind either.
    EXPECT_FALSE(QDir(folder("x")).exists());
}

// A connection to `sock` that is not waited for: true when it was taken or
// queued, false when the server's queue is full (or nothing listens).
bool connect_without_waiting(const QString& sock, std::vector<int>& fds)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(sock);
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // SOCK_NONBLOCK makes connect() fail at once when the queue is full, where a blocking socket
    // would wait for room. SOCK_CLOEXEC keeps the descriptor out of programs the test starts
    // later.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return false;
    }
    // From here on the caller owns the descriptor and has to close it.
    fds.push_back(fd);
    return true;
}

// CPU time (user and system) the process has used so far, in clock ticks.
long cpu_ticks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name (which may hold blanks), from the
    // third on: utime and stime are the 14th and 15th.
    const QByteArray line = stat.readAll();
    // Skipping the last ")" and the blank after it puts the 3rd field at index 0, so the 14th and
    // 15th are at 11 and 12. Searching from the end copes with a name that itself holds ")".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLong() + fields.value(12).toLong();
}

TEST_F(VirtualHidTest, OpeningAStoppedSimulatorWhoseQueueIsFullGivesUpInsteadOfHanging)
{
    SimProcess& sim = plug("kb", keyboard_args());
    const auto pid = static_cast<pid_t>(sim.process().processId());
    // A stopped process keeps its listening socket, so the kernel goes on queueing connections
    // that nobody accepts.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::vector<int> pending;
    // Runs on every way out, before the fixture is torn down. Without SIGCONT the simulator would
    // stay stopped and could not act on a SIGTERM.
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        for (int fd : pending)
            ::close(fd);
        ::kill(pid, SIGCONT);
    });
    // The work is done in the condition: it connects until the first refusal, with 256 as a bound
    // in case the queue never fills.
    while (pending.size() < 256 && connect_without_waiting(folder("kb") + "/sock", pending)) {
    }
    ASSERT_LT(pending.size(), 256u) << "the queue of pending connections never filled";

    // The command runs as a separate process, so a hang can be timed out and killed without
    // blocking the test itself.
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELO_VHID_DIR", root.path());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KELO_BINARY_DIR "/src/cli/kelo-cli"), {"info"});
    const bool finished = cli.waitForFinished(60000);
    // Killed before the assertion below, which would leave the test at once.
    if (!finished)
        cli.kill();

    ASSERT_TRUE(finished) << "kelo-cli info still waits for the stopped simulator";
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_EQ(cli.readAllStandardError(), "kelo-cli info: no keyboard found\n");

    auto handle = backend.device();
    try {
        handle->open_path(folder("kb").toUtf8());
        FAIL() << "opened a device that takes no connection";
    } catch (const OsError& e) {
        EXPECT_TRUE(e.message().endsWith("the device does not accept the connection within 500 ms"))
            << e.message().toStdString();
    }
}

TEST_F(VirtualHidTest, ASecondSimulatorLeavesAServedFolderAlone)
{
    SimProcess& first = plug("kb", keyboard_args());

    QProcess second;
    second.start(SimProcess::binary(), QStringList{"--dir", folder("kb")} + keyboard_args());
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_TRUE(second.readAllStandardError().contains("is served by another simulator")) << "refused for the reason";

    // The first one still serves its folder, and takes it away when it stops.
    auto handle = backend.device();
    handle->open_path(folder("kb").toUtf8());
    EXPECT_EQ(hid_send(*handle, bytes({0x11}), 20).left(2), bytes({0x11, 0x04}));
    handle->close();
    ASSERT_TRUE(first.stop(SIGTERM));
    EXPECT_FALSE(QDir(folder("kb")).exists());
}

TEST_F(VirtualHidTest, AFolderLeftByAKilledSimulatorIsTakenOver)
{
    // SIGKILL cannot be handled, so the simulator gets no chance to remove its folder.
    SimProcess& killed = plug("kb", keyboard_args());
    ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
    ASSERT_TRUE(killed.wait_for_end());
    ASSERT_TRUE(QFile::exists(folder("kb") + "/sock"));

    // Two layers instead of the default four, so the reply below can only come from the new
    // simulator.
    plug("kb", keyboard_args() + QStringList{"--layers", "2"});
    auto handle = backend.device();
    handle->open_path(folder("kb").toUtf8());
    EXPECT_EQ(hid_send(*handle, bytes({0x11}), 20).left(2), bytes({0x11, 0x02}));
}

TEST_F(VirtualHidTest, ASimulatorOutOfFileDescriptorsWaitsInsteadOfSpinning)
{
    // kelo-sim under a limit of open files that leaves room for about one
    // client: the next connections wait in the queue and cannot be accepted.
    // The simulator's own descriptors differ with the build: count them in
    // one that runs without a limit.
    int own = 0;
    {
        SimProcess probe;
        ASSERT_TRUE(probe.start(folder("probe"), keyboard_args())) << probe.error().toStdString();
        // The entries of /proc/PID/fd are links, many of them to sockets and pipes, which QDir
        // lists only with the System filter.
        own = static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(probe.process().processId()))
                                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                   .size());
        ASSERT_TRUE(probe.stop());
    }
    // More than the three standard streams must show up, otherwise the count is not usable as a
    // base for the limit.
    ASSERT_GT(own, 3);
    // Headroom above that count: while starting, a sanitized build opens a
    // pipe of its own to probe memory, and without it reports false faults.
    // The eight connections below still outnumber what is left.
    const int headroom = 4;
    sims.push_back(std::make_unique<SimProcess>());
    // The third argument is the limit of open files. If the probe held 9, the limit is 13: about
    // four clients can be accepted and the rest of the eight stay queued.
    ASSERT_TRUE(sims.back()->start(folder("kb"), keyboard_args(), own + headroom))
        << sims.back()->error().toStdString();
    SimProcess& sim = *sims.back();
    const qint64 pid = sim.process().processId();

    std::vector<int> clients;
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        for (int fd : clients)
            ::close(fd);
    });
    // Each connect succeeds even when it is never accepted, because queueing is enough.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(connect_without_waiting(folder("kb") + "/sock", clients));
    // Wait (bounded) until the simulator has taken what it can and hit the
    // limit: it says so once.
    QByteArray err;
    QDeadlineTimer deadline(30000);
    // Output is gathered in `err` across reads, since the message may arrive in pieces, and each
    // wait is kept short so the deadline is checked often.
    while (!err.contains("cannot accept a connection") && !deadline.hasExpired()) {
        sim.process().waitForReadyRead(100);
        err += sim.process().readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Too many open files")) << err.toStdString();

    // Sampled over a second of wall time (not a wait for anything): a
    // spinning simulator burns much of a core, a waiting one next to nothing.
    const long before = cpu_ticks(pid);
    QThread::msleep(1000);
    const long used = cpu_ticks(pid) - before;
    // The bound is a tenth of one core: with 100 ticks per second, fewer than 10 may be used.
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 10) << "clock ticks used in one second: " << used;
    // It said so once, not once per failed accept.
    err += sim.process().readAllStandardError();
    EXPECT_EQ(err.count("cannot accept a connection"), 1);
}

} // namespace
} // namespace kelo
