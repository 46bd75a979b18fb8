#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "sim/vhid_server.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kelo::sim {
namespace {

using test::bytes;

// A server in this process, on its own thread, serving one keyboard in a
// scratch folder until the test ends.
class VhidServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
        server.start();
        serving = std::thread([this] { server.run(stop[0]); });
    }

    void TearDown() override
    {
        const char byte = 0;
        ASSERT_EQ(::write(stop[1], &byte, 1), 1);
        serving.join();
        ::close(stop[0]);
        ::close(stop[1]);
    }

    QTemporaryDir root;
    SimKeyboard keyboard{SimOptions{}};
    VhidServer server{keyboard, QDir(root.path()).filePath("kb")};
    int stop[2] = {-1, -1};
    std::thread serving;
};

TEST_F(VhidServerTest, TheRequestLogStaysShortHoweverLongTheServerServes)
{
    VirtualBackend backend(root.path());
    auto handle = backend.device();
    handle->open_path(QDir(root.path()).filePath("kb").toUtf8());
    const int reports = static_cast<int>(VHID_REQUEST_LOG_KEPT) * 3 + 5;

    for (int i = 0; i < reports; ++i)
        ASSERT_EQ(hid_send(*handle, bytes({0x11}), 20).left(2), bytes({0x11, 0x04})) << "report " << i;

    const auto guard = keyboard.lock();
    EXPECT_LT(keyboard.request_count(), VHID_REQUEST_LOG_KEPT);
    const auto log = keyboard.request_log();
    ASSERT_FALSE(log.empty());
    // The latest reports are the ones kept, numbered as they arrived.
    EXPECT_EQ(log.back().number, static_cast<uint64_t>(reports));
    // Each holds its own 33 bytes, not the buffer it was received into.
    EXPECT_EQ(log.back().report.size(), MSG_LEN + 1);
    EXPECT_LE(log.back().report.capacity(), 2 * (MSG_LEN + 1));
}

} // namespace
} // namespace kelo::sim
