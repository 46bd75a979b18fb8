/*
 * Tests hid_send, the request and reply exchange with a keyboard, against a simulated one. A
 * request is zero-filled to MSG_LEN, written behind a zero report id and tried up to a given
 * number of times, while reply_answers decides whether an incoming report belongs to it. Faults
 * set on the simulated keyboard make chosen attempts fail; the tests then compare its request log
 * and the recorded pauses with what the retry rules predict.
 */
#include "core/hid/hid_trace.h"
#include "core/hid/reply_match.h"
#include "core/hid/transport.h"
#include "core/util/error.h"
#include "sim/sim_backend.h"
#include "support/log_capture.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelo {
namespace {

using test::bytes;
using test::padded;

using sim::SimBackend;
using sim::SimKeyboard;
using sim::SimOptions;

// SetUp and the trace test plug in their keyboards without setting a path, so this has to equal
// the default path in SimOptions.
const QByteArray PATH = "/sim/keyboard";

// A simulated keyboard on the in-process backend, an open handle on it, and
// a transport timing whose pauses are recorded instead of slept.
class TransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        SimOptions options;
        options.definition = R"({"name":"t","matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,0"]]}})";
        keyboard = backend->plug(options);
        handle = backend->device();
        handle->open_path(PATH);
    }

    // Runs the call and returns the message of the Error it throws, or an empty string if it
    // finishes normally.
    QString error_of(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& e) {
            return e.message();
        }
        return {};
    }

    std::shared_ptr<SimBackend> backend = std::make_shared<SimBackend>();
    std::shared_ptr<SimKeyboard> keyboard;
    std::unique_ptr<HidHandle> handle;
    std::vector<int> pauses;
    // Declared last so that it is destroyed first: the previous timing is back before pauses,
    // which the callback writes to, goes away. Reads wait 20 ms here; the pause can stay at 500
    // because it is only recorded and costs no time.
    ScopedTransportTiming timing{TransportTiming{20, 500, [this](int ms) { pauses.push_back(ms); }}};
};

TEST_F(TransportTest, AFullLengthRequestGoesOutUnchangedBehindReportIdZero)
{
    QByteArray msg(MSG_LEN, '\0');
    for (int i = 0; i < MSG_LEN; ++i)
        msg[i] = static_cast<char>(0x40 + i);

    const QByteArray reply = hid_send(*handle, msg);

    ASSERT_EQ(keyboard->request_count(), 1u);
    EXPECT_EQ(keyboard->request_log()[0].report, QByteArray(1, '\0') + msg);
    // 0x40 is not a command the firmware knows: it answers with the request
    // and byte 0 replaced.
    QByteArray expected = msg;
    expected[0] = static_cast<char>(0xFF);
    EXPECT_EQ(reply, expected);
}

TEST_F(TransportTest, ARequestLongerThanTheMessageIsRefusedBeforeAnythingIsWritten)
{
    // The length is checked before the first attempt: 33 bytes leave no request and no pause
    // behind, although 20 attempts were allowed.
    EXPECT_EQ(error_of([&] { hid_send(*handle, QByteArray(MSG_LEN + 1, '\x01'), 20); }),
              "message must be less than 32 bytes");
    EXPECT_EQ(keyboard->request_count(), 0u);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TransportTest, AShortRequestIsZeroFilled)
{
    const QByteArray reply = hid_send(*handle, bytes({0x01}));

    EXPECT_EQ(keyboard->request_log().at(0).report, padded(bytes({0x00, 0x01}), MSG_LEN + 1));
    // The reply repeats the command byte and then carries the version, high byte first, here
    // 0x0009.
    EXPECT_EQ(reply, padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
}

TEST_F(TransportTest, OneAttemptThatGetsNoReplyFailsWithoutAPause)
{
    keyboard->faults().never_answer = true;

    EXPECT_EQ(error_of([&] { hid_send(*handle, bytes({0x01})); }), "failed to communicate with the device");
    EXPECT_EQ(keyboard->request_count(), 1u);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TransportTest, EveryAttemptFailingEndsInOneErrorAfterAPauseBeforeEachRetry)
{
    keyboard->faults().never_answer = true;

    EXPECT_EQ(error_of([&] { hid_send(*handle, bytes({0x11}), 20); }), "failed to communicate with the device");
    EXPECT_EQ(keyboard->request_count(), 20u);
    // 20 attempts have 19 gaps between them; no pause follows the last failure.
    EXPECT_EQ(pauses, std::vector<int>(19, 500));
    for (const auto& request : keyboard->request_log())
        EXPECT_EQ(request.report, padded(bytes({0x00, 0x11}), MSG_LEN + 1));
}

TEST_F(TransportTest, ADroppedReplyIsRetriedAfterThePause)
{
    // Every second reply is lost. The first call gets reply 1, the second call loses reply 2,
    // pauses once and succeeds with reply 3, which makes three requests in all.
    keyboard->faults().drop_every = 2;
    hid_send(*handle, bytes({0x11}));

    const QByteArray reply = hid_send(*handle, bytes({0x11}), 3);

    EXPECT_EQ(reply, padded(bytes({0x11, 4}), MSG_LEN));
    EXPECT_EQ(keyboard->request_count(), 3u);
    EXPECT_EQ(pauses, std::vector<int>{500});
}

TEST_F(TransportTest, AShortWriteFailsTheAttemptAndTheWholeRequestIsWrittenAgain)
{
    keyboard->faults().short_write_every = 2;
    hid_send(*handle, bytes({0x11}));

    const QByteArray reply = hid_send(*handle, bytes({0x01}), 2);

    // The short write reached the device all the same; both writes carry the
    // whole request, and the reply is whatever report comes next.
    const auto log = keyboard->request_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].report, padded(bytes({0x00, 0x01}), MSG_LEN + 1));
    EXPECT_EQ(log[2].report, log[1].report);
    EXPECT_EQ(reply, padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    EXPECT_EQ(pauses, std::vector<int>{500});
}

TEST_F(TransportTest, AShortWriteOnTheOnlyAttemptFails)
{
    keyboard->faults().short_write_every = 1;

    EXPECT_EQ(error_of([&] { hid_send(*handle, bytes({0x01})); }), "failed to communicate with the device");
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TransportTest, AnOperatingSystemErrorFailsOnlyThatAttempt)
{
    // The first call uses up the good read, so the error hits the first attempt of the second
    // call.
    keyboard->faults().read_error_every = 2;
    hid_send(*handle, bytes({0x11}));

    const QByteArray reply = hid_send(*handle, bytes({0x01}), 2);

    EXPECT_EQ(reply, padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    EXPECT_EQ(keyboard->request_count(), 3u);
    EXPECT_EQ(pauses, std::vector<int>{500});
}

TEST_F(TransportTest, AnUnpluggedDeviceEndsTheAttemptsAtOnceWithTheTransportError)
{
    backend->unplug(PATH);

    // A handle whose device is gone never works again: retrying would only
    // keep the caller waiting.
    EXPECT_EQ(error_of([&] { hid_send(*handle, bytes({0x01}), 3); }), "failed to communicate with the device");
    // A pause comes before each retry, so an empty list shows that no second attempt was started.
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TransportTest, RepliesQueuedForAnotherClientAreNotTakenForTheAnswer)
{
    // Another program on the same keyboard: its replies reach every open
    // handle, ours included, while we do not read.
    auto other = backend->device();
    other->open_path(PATH);
    for (const QByteArray& request : {bytes({0x11}), bytes({0x12, 0x00, 0x1C, 0x1C}), bytes({0xFE, 0x00})})
        ASSERT_EQ(other->write(QByteArray(1, '\0') + padded(request, MSG_LEN)), MSG_LEN + 1);

    // 20 attempts are allowed, yet no pause may be recorded: the foreign reports have to be passed
    // over within the first attempt instead of failing it.
    EXPECT_EQ(hid_send(*handle, bytes({0x01}), 20), padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    // One foreign reply starts with 0x12 as well, but for offset 0x1C and size 0x1C. This request
    // asks for offset 0 and size 2, and only these echoed bytes tell the two apart.
    const QByteArray keymap = hid_send(*handle, bytes({0x12, 0x00, 0x00, 0x02}), 20);
    EXPECT_EQ(keymap.left(4), bytes({0x12, 0x00, 0x00, 0x02}));
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TransportTest, AReplyLeftFromAnEarlierRequestIsNotTakenForTheNextOne)
{
    // The only attempt of the first request counts as failed (a short
    // write), yet the device got it and its reply waits in the queue.
    keyboard->faults().short_write_every = 1;
    EXPECT_EQ(error_of([&] { hid_send(*handle, bytes({0x11}), 1); }), "failed to communicate with the device");
    keyboard->faults().short_write_every = 0;

    // With a single attempt, the waiting 0x11 reply must be passed over without using that attempt
    // up.
    EXPECT_EQ(hid_send(*handle, bytes({0x01}), 1), padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    // Also when the request is an extension one, which cannot be checked.
    keyboard->faults().short_write_every = 1;
    EXPECT_EQ(error_of([&] { hid_send(*handle, bytes({0x11}), 1); }), "failed to communicate with the device");
    keyboard->faults().short_write_every = 0;
    // reply_answers accepts unrelated reports for a 0xFE request, so the stale 0x11 report has to
    // be out of the queue before the real reply, which starts with 6, is read.
    EXPECT_EQ(hid_send(*handle, bytes({0xFE, 0x00}), 1).left(1), bytes({6}));
}

TEST_F(TransportTest, WhenOnlyAnotherClientsRepliesArriveTheRequestFailsSayingSo)
{
    // A bootloader ignores keyboard messages, while another program keeps
    // talking to it: every report we see answers that program.
    SimOptions options;
    options.path = "/sim/bootloader";
    options.bootloader = true;
    backend->plug(options);
    auto ours = backend->device();
    ours->open_path(options.path);
    auto other = backend->device();
    other->open_path(options.path);

    std::atomic<bool> done = false;
    std::thread chatter([&] {
        const QByteArray query = QByteArray(1, '\0') + pad_for_kebl(QByteArray("VC\x01", 3));
        while (!done)
            other->write(query);
    });
    // error_of catches the Error, so control reaches the two lines below. If it escaped, the
    // thread would be destroyed while joinable, which ends the program. The flag has to be set
    // before join, or the loop would keep running and join would not return.
    const QString error = error_of([&] { hid_send(*ours, bytes({0x01}), 2); });
    done = true;
    chatter.join();

    EXPECT_EQ(error, "failed to communicate with the device: every reply it sent answered another request (is "
                     "another program using the keyboard?)");
    // Two attempts, one pause: an attempt gives up in the end even though reports keep arriving.
    EXPECT_EQ(pauses, std::vector<int>{500});
}

// The name becomes part of the test's name, so it must be unique and consist of letters, digits
// and underscores. The byte arrays may be short because the test pads both to MSG_LEN.
struct MatchCase {
    const char* name;
    QByteArray request;
    QByteArray reply;
    bool answers;
};

class ReplyMatching : public testing::TestWithParam<MatchCase> {};

TEST_P(ReplyMatching, TellsAnAnswerFromAStrangersReply)
{
    EXPECT_EQ(reply_answers(padded(GetParam().request, MSG_LEN), padded(GetParam().reply, MSG_LEN)),
              GetParam().answers);
}

// A reply is recognised by what it echoes. For the request 12 00 1C 1C, a reply with 00 in byte 2
// (another offset) or 08 in byte 3 (another size) is a stranger's. A leading 0xFF counts as an
// answer if the bytes after it equal the request's. Requests starting with 0xFE have replies
// without an echo, so even a keymap reply is accepted. The empty array is padded to 32 zeros, and
// its byte 0 is not 0x01.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyMatching,
    testing::Values(
        MatchCase{"version_echoes_the_command", bytes({0x01}), bytes({0x01, 0x00, 0x09}), true},
        MatchCase{"another_commands_reply", bytes({0x01}), bytes({0x11, 0x04}), false},
        MatchCase{"keymap_read_at_the_same_offset", bytes({0x12, 0x00, 0x1C, 0x1C}),
                  bytes({0x12, 0x00, 0x1C, 0x1C, 0x00, 0x04}), true},
        MatchCase{"keymap_read_at_another_offset", bytes({0x12, 0x00, 0x1C, 0x1C}),
                  bytes({0x12, 0x00, 0x00, 0x1C, 0x00, 0x04}), false},
        MatchCase{"keymap_read_of_another_size", bytes({0x12, 0x00, 0x1C, 0x1C}), bytes({0x12, 0x00, 0x1C, 0x08}),
                  false},
        MatchCase{"macro_read_at_another_offset", bytes({0x0E, 0x00, 0x38, 0x1C}), bytes({0x0E, 0x00, 0x1C, 0x1C}),
                  false},
        MatchCase{"set_keycode_of_another_key", bytes({0x05, 0x00, 0x01, 0x02, 0x00, 0x04}),
                  bytes({0x05, 0x00, 0x01, 0x03, 0x00, 0x04}), false},
        MatchCase{"layout_options_versus_matrix_state", bytes({0x02, 0x02}), bytes({0x02, 0x03, 0x01}), false},
        MatchCase{"lighting_value_of_another_id", bytes({0x08, 0x80}), bytes({0x08, 0x81, 0x10}), false},
        MatchCase{"lighting_value_of_the_same_id", bytes({0x08, 0x80}), bytes({0x08, 0x80, 0x10}), true},
        MatchCase{"unknown_command_comes_back_whole", bytes({0x40, 0x01, 0x02}), bytes({0xFF, 0x01, 0x02}), true},
        MatchCase{"unknown_marker_on_another_request", bytes({0x40, 0x01, 0x02}), bytes({0xFF, 0x01, 0x03}), false},
        MatchCase{"extension_reply_starts_at_byte_zero", bytes({0xFE, 0x00}), bytes({0x06, 0x00, 0x00, 0x00, 0x07}),
                  true},
        MatchCase{"extension_reply_is_anything", bytes({0xFE, 0x02, 0x05}), bytes({0x12, 0x00, 0x1C, 0x1C}), true},
        MatchCase{"all_zero_reply", bytes({0x01}), QByteArray(), false}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(TransportTimingTest, ProductionValuesAreHalfASecond)
{
    const TransportTiming timing;
    EXPECT_EQ(timing.read_timeout_ms, 500);
    EXPECT_EQ(timing.retry_pause_ms, 500);
}

TEST(TransportTimingTest, AScopedTimingPutsThePreviousOneBack)
{
    {
        // The end of the inner block destroys this object, which brings back the 500 ms values
        // checked below.
        ScopedTransportTiming shortened(TransportTiming{5, 7, {}});
        EXPECT_EQ(transport_timing().read_timeout_ms, 5);
        EXPECT_EQ(transport_timing().retry_pause_ms, 7);
    }
    EXPECT_EQ(transport_timing().read_timeout_ms, 500);
    EXPECT_EQ(transport_timing().retry_pause_ms, 500);
}

TEST(HidTraceTest, LogsEveryReportWrittenAndReadAsHex)
{
    auto backend = std::make_shared<SimBackend>();
    SimOptions options;
    // Two different bytes show their order in the logged reply: 01 for the command, then 01 02.
    options.via_protocol = 0x0102;
    backend->plug(options);
    auto traced = make_tracing_backend(backend);
    auto handle = traced->device();
    handle->open_path(PATH);

    test::LogCapture log;
    hid_send(*handle, bytes({0x01}));

    const QStringList lines = log.texts(QtInfoMsg);
    ASSERT_EQ(lines.size(), 2);
    // 00, 01 and 31 zeros are the 33 bytes written. The reply carries no report id, so 01 01 02
    // and 29 zeros make 32.
    EXPECT_EQ(lines[0], "hid write /sim/keyboard (33): 00 01" + QString(" 00").repeated(31));
    EXPECT_EQ(lines[1], "hid read /sim/keyboard: 01 01 02" + QString(" 00").repeated(29));
}

} // namespace
} // namespace kelo
