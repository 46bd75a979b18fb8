/*
 * Plugs simulated devices into a SimBackend and reaches them as a client would: enumerate, open a
 * handle by path, write a request, read the reply. The backend links the two sides, so unplugging
 * or vanishing there changes what open handles get. Replies wait for each open handle until it
 * reads them, which is why the order of write, unplug and read matters in these tests.
 */
#include "core/hid/transport.h"
#include "core/util/error.h"
#include "sim/sim_backend.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

SimOptions at(const char* path)
{
    SimOptions options;
    options.path = path;
    return options;
}

QByteArray version_request()
{
    // Report id 0, command 0x01 and zeros up to MSG_LEN + 1 bytes in all.
    return QByteArray(1, '\0') + QByteArray(1, '\x01') + QByteArray(MSG_LEN - 1, '\0');
}

// Keeps the order of the enumeration, so comparing the result checks the order as well as the
// members.
std::vector<QByteArray> paths(const std::vector<HidDescriptor>& descs)
{
    std::vector<QByteArray> out;
    for (const auto& desc : descs)
        out.push_back(desc.path);
    return out;
}

TEST(SimBackendTest, PluggedDevicesAreEnumeratedInPlugOrderUntilUnplugged)
{
    SimBackend backend;
    backend.plug(at("/sim/b"));
    backend.plug(at("/sim/a"));
    EXPECT_EQ(paths(backend.enumerate()), (std::vector<QByteArray>{"/sim/b", "/sim/a"}));

    backend.unplug("/sim/b");
    EXPECT_EQ(paths(backend.enumerate()), std::vector<QByteArray>{"/sim/a"});
    EXPECT_EQ(backend.keyboard("/sim/b"), nullptr);

    // A device plugged in again goes to the end of the list; it doesn't regain its former place.
    backend.plug(at("/sim/b"));
    EXPECT_EQ(paths(backend.enumerate()), (std::vector<QByteArray>{"/sim/a", "/sim/b"}));
}

TEST(SimBackendTest, TwoDevicesCannotShareAPath)
{
    SimBackend backend;
    backend.plug(at("/sim/a"));
    EXPECT_THROW(backend.plug(at("/sim/a")), Error);
}

TEST(SimBackendTest, OpeningAnAbsentOrRefusingDeviceIsAnOsError)
{
    SimBackend backend;
    SimOptions refusing = at("/sim/locked");
    refusing.faults.open_error = QStringLiteral("Permission denied");
    backend.plug(refusing);

    auto handle = backend.device();
    EXPECT_THROW(handle->open_path("/sim/none"), OsError);
    try {
        handle->open_path("/sim/locked");
        // Without this the test would pass if the open succeeded, since no exception would reach
        // the catch.
        FAIL() << "opened";
    } catch (const OsError& e) {
        EXPECT_EQ(e.message(), "Permission denied");
    }
    // Both opens failed, so the handle was never opened and the write throws. A handle that lost
    // its device after opening returns a negative count instead.
    EXPECT_THROW(handle->write(version_request()), OsError);
}

TEST(SimBackendTest, EveryOpenHandleReceivesEveryReply)
{
    SimBackend backend;
    backend.plug(at("/sim/a"));
    auto first = backend.device();
    auto second = backend.device();
    first->open_path("/sim/a");
    second->open_path("/sim/a");

    // The returned count includes the report id byte.
    ASSERT_EQ(first->write(version_request()), MSG_LEN + 1);

    // The explicit length 3 is needed because the literal contains a zero byte; without it the
    // array would end after 0x01.
    const QByteArray expected = QByteArray("\x01\x00\x09", 3) + QByteArray(MSG_LEN - 3, '\0');
    EXPECT_EQ(first->read(MSG_LEN, 1000), expected);
    // The second handle wrote nothing, yet it gets its own copy of the reply, and the first
    // handle's read didn't use it up.
    EXPECT_EQ(second->read(MSG_LEN, 1000), expected);
    // A read shorter than the report gets its beginning.
    first->write(version_request());
    EXPECT_EQ(first->read(2, 1000), expected.left(2));
}

TEST(SimBackendTest, UnpluggingFailsOpenHandlesAfterTheRepliesAlreadySent)
{
    SimBackend backend;
    backend.plug(at("/sim/a"));
    auto handle = backend.device();
    handle->open_path("/sim/a");
    handle->write(version_request());

    backend.unplug("/sim/a");

    // The reply was queued before the unplugging, so it is still delivered; only the read after it
    // fails.
    EXPECT_EQ(handle->read(MSG_LEN, 1000).size(), MSG_LEN);
    EXPECT_THROW(handle->read(MSG_LEN, 0), OsError);
    EXPECT_LT(handle->write(version_request()), 0);

    // Plugged back in, the device needs opening again.
    backend.plug(at("/sim/a"));
    // The same path is present again, but the handle still belongs to the lost connection until
    // open_path is called.
    EXPECT_LT(handle->write(version_request()), 0);
    handle->open_path("/sim/a");
    EXPECT_EQ(handle->write(version_request()), MSG_LEN + 1);
}

TEST(SimBackendTest, AVanishingDeviceLeavesTheEnumeration)
{
    SimBackend backend;
    SimOptions options = at("/sim/a");
    options.faults.vanish_after = 1;
    // Keeps hold of the keyboard so that its request count can be read after it has left the
    // enumeration.
    auto keyboard = backend.plug(options);
    auto handle = backend.device();
    handle->open_path("/sim/a");

    EXPECT_EQ(handle->write(version_request()), MSG_LEN + 1);

    // Nobody called unplug: answering its one allowed report was enough to remove the device. Its
    // reply can still be read, and then reads fail.
    EXPECT_TRUE(backend.enumerate().empty());
    EXPECT_EQ(handle->read(MSG_LEN, 1000).size(), MSG_LEN);
    EXPECT_THROW(handle->read(MSG_LEN, 1000), OsError);
    EXPECT_EQ(keyboard->request_count(), 1u);
}

TEST(SimBackendTest, AReadWithoutReplyComesBackEmptyAfterItsTimeout)
{
    SimBackend backend;
    SimOptions options = at("/sim/a");
    options.faults.never_answer = true;
    backend.plug(options);
    auto handle = backend.device();
    handle->open_path("/sim/a");

    handle->write(version_request());
    // A timeout is no error: the device is still there, so the read returns an empty array and
    // doesn't throw.
    EXPECT_TRUE(handle->read(MSG_LEN, 10).isEmpty());
}

} // namespace
} // namespace kelo::sim
