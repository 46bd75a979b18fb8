/*
 * Tests the backend that reaches a keyboard through a host channel, here a simulated one wrapped
 * around a simulated keyboard. Enumerating reads the host's JSON descriptor and asks the keyboard
 * for its id; a non-zero id replaces the host's serial number with the marker the rest of the
 * program looks for. Handles from the same backend carry ordinary hid_send traffic.
 */
#include "core/hid/serial_markers.h"
#include "core/hid/transport.h"
#include "core/hid/web_host_backend.h"
#include "core/util/error.h"
#include "sim/sim_host_channel.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

using sim::SimHostChannel;
using sim::SimKeyboard;
using sim::SimOptions;

// marked is the expected outcome: true if the enumerated serial is KELO_SERIAL_NUMBER_MAGIC, false
// if the host's own serial is kept.
struct EnumerationCase {
    const char* name;
    uint64_t keyboard_id;
    bool extension;
    bool marked;
};

class WebEnumerationTest : public testing::TestWithParam<EnumerationCase> {};

TEST_P(WebEnumerationTest, TheSerialBecomesTheKeyboardMarkerOnlyForAKeyboardWithAnId)
{
    SimOptions options;
    options.path = "web:device";
    options.serial_number = QStringLiteral("HOST-SERIAL");
    options.keyboard_id = GetParam().keyboard_id;
    options.extension = GetParam().extension;
    auto keyboard = std::make_shared<SimKeyboard>(options);
    WebHostBackend backend(std::make_shared<SimHostChannel>(keyboard));

    const std::vector<HidDescriptor> descs = backend.enumerate();

    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].path, "web:device");
    EXPECT_EQ(descs[0].vendor_id, options.vendor_id);
    EXPECT_EQ(descs[0].usage_page, 0xFF60);
    EXPECT_EQ(descs[0].serial_number,
              GetParam().marked ? QString::fromLatin1(KELO_SERIAL_NUMBER_MAGIC) : QStringLiteral("HOST-SERIAL"));
    // One keyboard-id request went through the channel.
    ASSERT_EQ(keyboard->request_count(), 1u);
    // The length 3 is given because the text starts with a zero byte. Report id, FE 00 and 30
    // zeros add up to 33 bytes.
    EXPECT_EQ(keyboard->request_log()[0].report, QByteArray("\x00\xFE\x00", 3) + QByteArray(MSG_LEN - 2, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Cases, WebEnumerationTest,
                         testing::Values(EnumerationCase{"KeyboardWithId", 0x0102030405060708ULL, true, true},
                                         // Only the high byte set: still an id.
                                         EnumerationCase{"HighByteOnly", 0x0100000000000000ULL, true, true},
                                         EnumerationCase{"ZeroId", 0, true, false},
                                         // A plain VIA keyboard echoes the request with 0xFF.
                                         EnumerationCase{"NoExtension", 0x0102030405060708ULL, false, false}),
                         [](const testing::TestParamInfo<EnumerationCase>& info) { return info.param.name; });

TEST(WebHostBackendTest, TheIdQueryIsTriedTwentyTimes)
{
    auto keyboard = std::make_shared<SimKeyboard>(SimOptions{});
    // Dropping every reply makes all attempts fail. The read timeout of 1 ms and the counted, not
    // slept, pauses keep the 20 attempts short.
    keyboard->faults().drop_every = 1;
    WebHostBackend backend(std::make_shared<SimHostChannel>(keyboard));
    int pauses = 0;
    ScopedTransportTiming timing(TransportTiming{1, 500, [&](int) { ++pauses; }});

    try {
        backend.enumerate();
        FAIL() << "enumerated without an answer";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to communicate with the device");
    }
    EXPECT_EQ(keyboard->request_count(), 20u);
    EXPECT_EQ(pauses, 19);
}

TEST(WebHostBackendTest, HandlesPassReportsThroughTheChannel)
{
    auto keyboard = std::make_shared<SimKeyboard>(SimOptions{});
    auto channel = std::make_shared<SimHostChannel>(keyboard);
    WebHostBackend backend(channel);
    auto handle = backend.device();

    // Opening prints a line to standard output, so capturing has to start before open_path.
    testing::internal::CaptureStdout();
    handle->open_path("web:device");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "opening web:device...\n");

    const QByteArray reply = hid_send(*handle, QByteArray(1, '\x11'));
    EXPECT_EQ(reply.left(2), QByteArray("\x11\x04", 2));
    // Nothing is waiting: the host answers at once with nothing.
    EXPECT_TRUE(handle->read(MSG_LEN, 500).isEmpty());
    handle->close();
    // Closing does not end the use of this handle: the same request is answered again without
    // another open_path.
    EXPECT_EQ(hid_send(*handle, QByteArray(1, '\x11')).left(2), QByteArray("\x11\x04", 2));
}

TEST(WebHostBackendTest, RefusesAMalformedHostDescriptor)
{
    class BrokenHost : public SimHostChannel {
    public:
        using SimHostChannel::SimHostChannel;
        // vendor_id is text instead of a number and other required members are absent, so
        // enumerate has to pass on the parser's Error before any descriptor is returned.
        QByteArray get_device_desc() override { return R"({"path":"x","vendor_id":"1"})"; }
    };
    WebHostBackend backend(std::make_shared<BrokenHost>(std::make_shared<SimKeyboard>(SimOptions{})));
    EXPECT_THROW(backend.enumerate(), Error);
}

} // namespace
} // namespace kelo
