// Two programs on one keyboard, and a keyboard slower than the transport's
// read time-out: every reply reaches every open handle, and late replies
// queue up. Nothing a client stores may come from a reply to another request.

#include "core/devices/kelo_device.h"
#include "core/hid/device_lock.h"
#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "support/cli_capture.h"
#include "support/sim_process.h"
#include "support/test_definitions.h"

#include "support/bytes.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelo {
namespace {

using test::bytes;
using test::run_cli_captured;
using test::SimProcess;
using Json = nlohmann::ordered_json;

const QString KEYMAP_FILE = QStringLiteral(R"([[[4, 5, 6], [7, 8, 9]], [[10, 11, 12], [13, 14, 15]]])");
const Json EXPECTED_KEYMAP = Json::parse(R"json([[["KC_A", "KC_B", "KC_C"], ["KC_D", "KC_E", "KC_F"]],
                                                 [["KC_G", "KC_H", "KC_I"], ["KC_J", "KC_K", "KC_L"]]])json");

class SharedKeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        definition_ = test::grid_definition(2, 3, test::all_positions(2, 3));
        write(root_.filePath("definition.json"), QByteArray::fromStdString(definition_.dump()));
        write(root_.filePath("keymap.json"), KEYMAP_FILE.toUtf8());
        ASSERT_TRUE(QDir().mkpath(root_.filePath("devices")));
        set_hid_backend(std::make_shared<VirtualBackend>(root_.filePath("devices")));
    }
    void TearDown() override { set_hid_backend(nullptr); }

    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    void start_sim(const QStringList& extra)
    {
        ASSERT_TRUE(sim_.start(device_path(), QStringList{"--definition", root_.filePath("definition.json"), "--layers",
                                                          "2", "--keymap", root_.filePath("keymap.json")} +
                                                  extra))
            << sim_.error().toStdString();
    }

    QString device_path() const { return root_.filePath("devices/kb"); }

    // The HID path the simulator's device is listed under.
    static QByteArray listed_path()
    {
        const auto listed = hid()->enumerate();
        return listed.size() == 1 ? listed[0].path : QByteArray();
    }

    // kelo-cli as a program of its own on the simulator's devices, started.
    void start_cli(QProcess& cli, const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELO_VHID_DIR", root_.filePath("devices"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(KELO_BINARY_DIR "/src/cli/kelo-cli"), args);
    }

    // The keymap as the dump command writes it, layer by layer and row by row.
    static Json keymap_of(const Keyboard& keyboard)
    {
        Json layers = Json::array();
        for (int layer = 0; layer < keyboard.layers(); ++layer) {
            Json rows = Json::array();
            for (int row = 0; row < keyboard.rows(); ++row) {
                Json cols = Json::array();
                for (int col = 0; col < keyboard.cols(); ++col)
                    cols.push_back(keyboard.layout().at({layer, row, col}).toStdString());
                rows.push_back(cols);
            }
            layers.push_back(rows);
        }
        return layers;
    }

    QTemporaryDir root_;
    Json definition_;
    SimProcess sim_;
};

TEST_F(SharedKeyboardTest, AnotherProgramsRepliesNeverEndUpInTheKeymapRead)
{
    start_sim({});
    ScopedTransportTiming timing(TransportTiming{200, 0, [](int) {}});

    // The other program reads the same keymap buffer, at other offsets and
    // sizes, and the layer count, as fast as the keyboard answers.
    std::atomic<bool> done = false;
    std::atomic<int> other_requests = 0;
    std::thread other([&] {
        auto handle = hid()->device();
        handle->open_path(device_path().toUtf8());
        const std::vector<QByteArray> requests{bytes({0x12, 0x00, 0x02, 0x06}), bytes({0x12, 0x00, 0x00, 0x1C}),
                                               bytes({0x11}), bytes({0x12, 0x00, 0x0A, 0x04}), bytes({0x01})};
        for (size_t i = 0; !done; ++i) {
            try {
                hid_send(*handle, requests[i % requests.size()], 1);
                ++other_requests;
            } catch (const Error&) {
                // Its own troubles are not under test.
            }
        }
    });

    auto handle = hid()->device();
    handle->open_path(device_path().toUtf8());
    for (int round = 0; round < 10; ++round) {
        Keyboard keyboard(handle.get());
        // A plain VIA keyboard: the definition is handed in, so every request
        // is one whose reply can be matched.
        keyboard.reload(definition_);
        EXPECT_EQ(keyboard.layers(), 2);
        EXPECT_EQ(keymap_of(keyboard), EXPECTED_KEYMAP) << "round " << round;
    }
    done = true;
    other.join();
    EXPECT_GT(other_requests.load(), 0);
}

TEST_F(SharedKeyboardTest, AKeyboardSlowerThanTheReadTimeOutIsReadWithoutShiftedReplies)
{
    // Each reply comes 550 ms after its request, after the read time-out of
    // 500 ms: every request is written twice and every second reply comes
    // late, while the next request already waits.
    start_sim({"--latency-ms", "550", "--kelo-protocol", "3", "--macros", "0", "--macro-size", "0"});

    const auto dump = run_cli_captured({"dump"});

    ASSERT_EQ(dump.rc, 0) << dump.err.toStdString();
    const Json state = Json::parse(dump.out.toStdString());
    EXPECT_EQ(state["keymap"], EXPECTED_KEYMAP);
}

TEST_F(SharedKeyboardTest, BackupsStayTheSameWhileOtherProgramsUseTheKeyboard)
{
    // An extension keyboard: its replies repeat nothing of the request, so
    // only the programs' lock keeps one program's reply from another.
    start_sim({"--unlocked"});
    const QByteArray path = listed_path();
    ASSERT_FALSE(path.isEmpty());

    // This program polls the switch matrix as the window's tester does, one
    // exchange at a time, letting go between polls ...
    std::atomic<bool> done = false;
    std::atomic<int> polls = 0;
    std::thread poller([&] {
        const auto handle = open_hid_path(path);
        const QByteArray poll = bytes({CMD_VIA_GET_KEYBOARD_VALUE, VIA_SWITCH_MATRIX_STATE});
        while (!done) {
            try {
                hid_send(*handle, poll, 1);
                ++polls;
            } catch (const Error&) {
                // A poll's own troubles are not under test.
            }
        }
    });

    // ... while two kelo-cli programs at a time back the keyboard up.
    constexpr int ROUNDS = 10;
    std::vector<QByteArray> saved;
    for (int round = 0; round < ROUNDS; ++round) {
        QProcess first;
        QProcess second;
        const QString a = root_.filePath(QStringLiteral("a%1.klt").arg(round));
        const QString b = root_.filePath(QStringLiteral("b%1.klt").arg(round));
        start_cli(first, {"backup", a});
        start_cli(second, {"backup", b});
        for (QProcess* cli : {&first, &second}) {
            ASSERT_TRUE(cli->waitForFinished(60000));
            EXPECT_EQ(cli->exitCode(), 0) << "round " << round << ": " << cli->readAllStandardError().toStdString();
        }
        for (const QString& file : {a, b}) {
            QFile backup(file);
            ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << file.toStdString();
            saved.push_back(backup.readAll());
        }
    }
    done = true;
    poller.join();

    EXPECT_GT(polls.load(), 0);
    ASSERT_EQ(saved.size(), 2u * ROUNDS);
    const Json first = Json::parse(saved[0].toStdString());
    EXPECT_EQ(first["layout"], EXPECTED_KEYMAP);
    EXPECT_FALSE(first["settings"].empty()) << first.dump();
    for (size_t i = 1; i < saved.size(); ++i)
        EXPECT_EQ(saved[i], saved[0]) << "backup " << i;
}

TEST_F(SharedKeyboardTest, AProgramThatNeverLetsGoIsNamedAfterTheWait)
{
    start_sim({"--unlocked"});
    const QByteArray path = listed_path();
    ASSERT_FALSE(path.isEmpty());
    const DeviceLock held(hid()->lock_key(path));

    QProcess cli;
    start_cli(cli, {"info"});

    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardError()),
              QStringLiteral("kelo-cli info: the keyboard is in use by %1 (process %2); try again when it is done\n")
                  .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                  .arg(QCoreApplication::applicationPid()));
}

} // namespace
} // namespace kelo
