#include "core/hid/serial_markers.h"
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "core/util/error.h"
#include "support/log_capture.h"
#include "support/sim_process.h"
#include "support/test_data.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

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
        sims.push_back(std::make_unique<SimProcess>());
        SimProcess& sim = *sims.back();
        EXPECT_TRUE(sim.start(folder(name), args)) << sim.error().toStdString();
        return sim;
    }

    QStringList keyboard_args() const { return {QStringLiteral("--definition"), test::data_path(DEFINITION)}; }

    QTemporaryDir root;
    VirtualBackend backend{root.path()};
    std::vector<std::unique_ptr<SimProcess>> sims;
};

TEST_F(VirtualHidTest, AKeyboardFolderIsEnumeratedWithItsDescriptor)
{
    plug("kb", keyboard_args() + QStringList{"--manufacturer", "Acme", "--name", "Orbit"});

    const std::vector<HidDescriptor> descs = backend.enumerate();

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

    EXPECT_EQ(hid_send(*handle, bytes({0x01}), 20), padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    EXPECT_EQ(hid_send(*handle, bytes({0x11}), 20), padded(bytes({0x11, 0x03}), MSG_LEN));
    EXPECT_EQ(hid_send(*handle, bytes({0xFE, 0x00}), 20),
              padded(bytes({5, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}), MSG_LEN));

    const uint32_t size = u32_le(hid_send(*handle, bytes({0xFE, 0x01}), 20), 0);
    QByteArray compressed;
    for (uint32_t block = 0; block * MSG_LEN < size; ++block) {
        const QByteArray reply = hid_send(
            *handle, bytes({0xFE, 0x02, static_cast<int>(block & 0xFF), static_cast<int>(block >> 8), 0, 0}), 20);
        compressed += reply.left(static_cast<int>(std::min<uint32_t>(MSG_LEN, size - block * MSG_LEN)));
    }
    EXPECT_EQ(xz_decompress(compressed), test::read_data(DEFINITION));
}

TEST_F(VirtualHidTest, ClientsMayConnectCloseAndReconnect)
{
    plug("kb", keyboard_args());
    const HidDescriptor desc = backend.enumerate().at(0);
    set_hid_backend(std::make_shared<VirtualBackend>(root.path()));
    const std::shared_ptr<void> restore(nullptr, [](void*) { set_hid_backend(nullptr); });

    // The raw HID test opens and closes a second handle while the keyboard is
    // open, as discovery does on Linux.
    auto keyboard = backend.device();
    keyboard->open_path(desc.path);
    EXPECT_TRUE(is_rawhid(desc, false));
    EXPECT_EQ(hid_send(*keyboard, bytes({0x01}), 20).left(3), bytes({0x01, 0x00, 0x09}));
    keyboard->close();

    for (int i = 0; i < 3; ++i) {
        keyboard->open_path(desc.path);
        EXPECT_EQ(hid_send(*keyboard, bytes({0x11}), 20).left(2), bytes({0x11, 0x04}));
        keyboard->close();
    }
}

TEST_F(VirtualHidTest, PlugAndUnplugAreFoldersAppearingAndVanishing)
{
    plug("b-keyboard", keyboard_args());
    ASSERT_EQ(backend.enumerate().size(), 1u);
    SimProcess& second = plug("a-keyboard", keyboard_args() + QStringList{"--serial", "ABC"});

    const std::vector<HidDescriptor> both = backend.enumerate();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].path, folder("a-keyboard").toUtf8());
    EXPECT_EQ(both[0].serial_number, "ABC");
    EXPECT_EQ(both[1].path, folder("b-keyboard").toUtf8());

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
        FAIL() << "sent to a gone device";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to communicate with the device");
    }
    EXPECT_THROW(handle->open_path(folder("a-keyboard").toUtf8()), OsError);

    ASSERT_TRUE(sims.front()->stop(SIGTERM));
    EXPECT_FALSE(QDir(folder("b-keyboard")).exists());
    EXPECT_TRUE(backend.enumerate().empty());
}

TEST_F(VirtualHidTest, ABootloaderAnswersTheIdentifierQuery)
{
    plug("boot", {"--bootloader", "--keyboard-id", "0x1122334455667788", "--vid", "1209", "--pid", "0x4B42"});

    const HidDescriptor desc = backend.enumerate().at(0);
    EXPECT_EQ(desc.serial_number, KEBL_SERIAL_NUMBER_MAGIC);
    EXPECT_EQ(desc.vendor_id, 0x1209);
    EXPECT_EQ(desc.product_id, 0x4B42);

    auto handle = backend.device();
    handle->open_path(desc.path);
    const QByteArray query = QByteArray(1, '\0') + pad_for_kebl(QByteArray("VC\x01", 3));
    ASSERT_EQ(handle->write(query), 65);
    EXPECT_EQ(handle->read(8, 5000), bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST_F(VirtualHidTest, FirmwareOptionsShowInTheAnswers)
{
    plug("kb",
         keyboard_args() + QStringList{"--no-extension", "--via-protocol", "10", "--drop-every", "2", "--lzma-alone"});
    auto handle = backend.device();
    handle->open_path(backend.enumerate().at(0).path);
    int pauses = 0;
    ScopedTransportTiming timing(TransportTiming{1000, 500, [&](int) { ++pauses; }});

    EXPECT_EQ(hid_send(*handle, bytes({0x01})), padded(bytes({0x01, 0x00, 0x0A}), MSG_LEN));
    // The second report goes unanswered; the third is the retry.
    EXPECT_EQ(hid_send(*handle, bytes({0xFE, 0x00}), 2), padded(bytes({0xFF, 0x00}), MSG_LEN));
    EXPECT_EQ(pauses, 1);
}

TEST_F(VirtualHidTest, ADeviceThatVanishesRemovesItsFolder)
{
    SimProcess& sim = plug("kb", keyboard_args() + QStringList{"--vanish-after", "1"});
    auto handle = backend.device();
    handle->open_path(folder("kb").toUtf8());

    EXPECT_EQ(hid_send(*handle, bytes({0x01}), 20).left(3), bytes({0x01, 0x00, 0x09}));

    ASSERT_TRUE(sim.process().waitForFinished(30000));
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
    file.write(R"({"path": "x", "vendor_id": 1)");
    file.close();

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
    file.write(R"({"path":"/virtual/nosock","vendor_id":1,"product_id":2,"usage_page":65376,"usage":97})");
    file.close();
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
    QFile(folder("taken") + "/keep.txt").open(QIODevice::WriteOnly);

    struct Case {
        QStringList args;
        const char* message;
    };
    const std::vector<Case> cases{
        {QStringList{"--dir", folder("taken")} + keyboard_args(), "holds keep.txt"},
        {{"--dir", folder("x")}, "--definition FILE is required"},
        {{"--definition", test::data_path(DEFINITION)}, "--dir DIR is required"},
        {QStringList{"--dir", folder("x"), "--vid", "12345"} + keyboard_args(), "--vid"},
        {{"--dir", folder("x"), "--definition", test::data_path("corpus/README.md")}, "not valid JSON"},
    };
    for (const Case& c : cases) {
        QProcess sim;
        sim.start(SimProcess::binary(), c.args);
        ASSERT_TRUE(sim.waitForFinished(30000));
        EXPECT_EQ(sim.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(sim.readAllStandardError().contains(c.message)) << c.message;
    }
    EXPECT_TRUE(QFile::exists(folder("taken") + "/keep.txt"));
    EXPECT_FALSE(QDir(folder("x")).exists());
}

} // namespace
} // namespace kelo
