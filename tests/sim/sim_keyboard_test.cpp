/*
 * Calls SimKeyboard::receive() directly, with no backend or handle between, and checks the
 * returned bytes, the request log and the state. An empty optional means that the device stayed
 * silent, which is different from an answer marking a command as unknown. The same class plays
 * keyboard and bootloader, chosen by an option, with frames of different length. State, log and
 * fault counters last as long as the object, so the order of requests within a test matters.
 */
#include "core/hid/serial_markers.h"
#include "core/hid/transport.h"
#include "core/util/error.h"
#include "sim/sim_keyboard.h"
#include "support/test_data.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

using test::bytes;
using test::padded;
using test::xz_decompress;

// A keyboard report: report id 0 and the zero-filled message.
QByteArray report(std::initializer_list<int> message)
{
    return QByteArray(1, '\0') + padded(bytes(message), MSG_LEN);
}

// The eight bytes of the id all differ, so a reply in the wrong byte order can't match by chance.
SimOptions keyboard_options()
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":1,"cols":2}})";
    options.via_protocol = 9;
    options.kelo_protocol = 6;
    options.keyboard_id = 0x0102030405060708ULL;
    options.layers = 3;
    return options;
}

// Both vectors leave out the report id and the zero padding, which the test adds.
struct AnswerCase {
    const char* name;
    std::vector<int> request;
    std::vector<int> reply;
};

class SimAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(SimAnswerTest, AnswersByteForByte)
{
    SimKeyboard keyboard(keyboard_options());
    QByteArray request;
    for (int v : GetParam().request)
        request.append(static_cast<char>(v));
    QByteArray expected;
    for (int v : GetParam().reply)
        expected.append(static_cast<char>(v));

    // Goes through receive() with the report id in front; the reply comes back without one and is
    // exactly MSG_LEN bytes long.
    const std::optional<QByteArray> reply = keyboard.receive(QByteArray(1, '\0') + padded(request, MSG_LEN));

    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->toHex(' '), padded(expected, MSG_LEN).toHex(' '));
}

// Byte order differs between the two groups: the VIA version 9 is sent high byte first as 00 09,
// while the extension's version 6 is 06 00 00 00. The keyboard id follows that version from byte
// 4, lowest byte first. The trailing 0xAA shows that VIA replies overwrite only the bytes they
// answer with.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimAnswerTest,
    testing::Values(
        // VIA answers behind the echoed request.
        AnswerCase{"ViaProtocolVersion", {0x01}, {0x01, 0x00, 0x09}},
        AnswerCase{"ViaProtocolVersionKeepsTheRestOfTheRequest", {0x01, 0x00, 0x00, 0xAA}, {0x01, 0x00, 0x09, 0xAA}},
        AnswerCase{"LayerCount", {0x11}, {0x11, 0x03}},
        // Extension answers from byte 0, little-endian.
        AnswerCase{"KeyboardId", {0xFE, 0x00}, {0x06, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        // Unknown commands come back with byte 0 replaced by 0xFF.
        AnswerCase{"UnknownViaCommand", {0x42, 0x01, 0x02, 0x03}, {0xFF, 0x01, 0x02, 0x03}},
        AnswerCase{"KeycodeReadIsNotImplemented", {0x04, 0x00, 0x00, 0x01}, {0xFF, 0x00, 0x00, 0x01}},
        AnswerCase{"UnknownExtensionCommand", {0xFE, 0x7F, 0x05}, {0xFF, 0x7F, 0x05}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(SimKeyboardTest, WithoutTheExtensionEveryExtensionCommandIsUnhandled)
{
    SimOptions options = keyboard_options();
    // Turns 0xFE into an ordinary unknown command: byte 0 becomes 0xFF and the rest is echoed. The
    // version query at the end shows that VIA commands are unaffected.
    options.extension = false;
    SimKeyboard keyboard(options);

    for (int sub : {0x00, 0x01, 0x02})
        EXPECT_EQ(keyboard.receive(report({0xFE, sub, 0x01})), padded(bytes({0xFF, sub, 0x01}), MSG_LEN));
    EXPECT_EQ(keyboard.receive(report({0x01})), padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
}

TEST(SimKeyboardTest, ReportsOfAnotherLengthOrReportIdAreIgnoredButLogged)
{
    SimKeyboard keyboard(keyboard_options());

    // The four reports are one of bootloader length, one too short, one of the right length with
    // report id 2, and an empty one, which has no byte 0 to look at.
    EXPECT_FALSE(keyboard.receive(padded(bytes({0x00, 0x01}), 65)).has_value());
    EXPECT_FALSE(keyboard.receive(padded(bytes({0x00, 0x01}), 20)).has_value());
    EXPECT_FALSE(keyboard.receive(padded(bytes({0x02, 0x01}), MSG_LEN + 1)).has_value());
    EXPECT_FALSE(keyboard.receive(QByteArray()).has_value());
    EXPECT_EQ(keyboard.request_count(), 4u);
}

TEST(SimKeyboardTest, StateChangesShowInTheAnswers)
{
    SimKeyboard keyboard(keyboard_options());
    // Changed after construction, so the answers must be built from the current state and not from
    // the options. 0x0A0B goes out high byte first.
    keyboard.state().layers = 9;
    keyboard.state().via_protocol = 0x0A0B;

    EXPECT_EQ(keyboard.receive(report({0x11})), padded(bytes({0x11, 9}), MSG_LEN));
    EXPECT_EQ(keyboard.receive(report({0x01})), padded(bytes({0x01, 0x0A, 0x0B}), MSG_LEN));
}

TEST(SimKeyboardTest, TheRequestLogKeepsEveryReportInOrderWithItsReply)
{
    SimOptions options = keyboard_options();
    // Every second report gets no reply, so the log has both kinds of entry: 1 and 3 answered, 2
    // not.
    options.faults.drop_every = 2;
    SimKeyboard keyboard(options);

    keyboard.receive(report({0x01}));
    keyboard.receive(report({0x11}));
    keyboard.receive(report({0xFE, 0x00}));

    const auto log = keyboard.request_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].number, 1u);
    EXPECT_EQ(log[0].report, report({0x01}));
    EXPECT_EQ(log[0].reply, padded(bytes({0x01, 0x00, 0x09}), MSG_LEN));
    EXPECT_EQ(log[1].number, 2u);
    EXPECT_EQ(log[1].report, report({0x11}));
    // A dropped reply is logged as absent, while the report itself is still recorded.
    EXPECT_FALSE(log[1].reply.has_value());
    EXPECT_EQ(log[2].number, 3u);

    keyboard.clear_request_log();
    // The count covers the entries now in the log, so clearing brings it to zero even though the
    // numbering goes on.
    EXPECT_EQ(keyboard.request_count(), 0u);
    keyboard.receive(report({0x01}));
    // Numbering and the fault counter go on across a clear: report 4 is dropped.
    ASSERT_EQ(keyboard.request_log().size(), 1u);
    EXPECT_EQ(keyboard.request_log()[0].number, 4u);
    EXPECT_FALSE(keyboard.request_log()[0].reply.has_value());
}

TEST(SimKeyboardTest, DropEveryNthLeavesExactlyThoseUnanswered)
{
    SimOptions options = keyboard_options();
    options.faults.drop_every = 3;
    SimKeyboard keyboard(options);

    std::vector<bool> answered;
    for (int i = 0; i < 7; ++i)
        answered.push_back(keyboard.receive(report({0x01})).has_value());

    // Of seven reports, the multiples of three go unanswered: 3 and 6.
    EXPECT_EQ(answered, (std::vector<bool>{true, true, false, true, true, false, true}));
}

TEST(SimKeyboardTest, ANeverAnsweringDeviceStillActsOnWhatItReceives)
{
    SimOptions options = keyboard_options();
    options.faults.never_answer = true;
    SimKeyboard keyboard(options);

    EXPECT_FALSE(keyboard.receive(report({0x01})).has_value());
    EXPECT_FALSE(keyboard.receive(report({0xFE, 0x00})).has_value());
    // Silence affects only the replies; both reports were received and logged.
    EXPECT_EQ(keyboard.request_count(), 2u);
}

TEST(SimKeyboardTest, AVanishingDeviceAnswersNReportsThenIsGone)
{
    SimOptions options = keyboard_options();
    // The second report is still answered, and the device is gone directly afterwards.
    options.faults.vanish_after = 2;
    SimKeyboard keyboard(options);

    EXPECT_TRUE(keyboard.receive(report({0x01})).has_value());
    EXPECT_TRUE(keyboard.present());
    EXPECT_TRUE(keyboard.receive(report({0x01})).has_value());
    EXPECT_FALSE(keyboard.present());
    EXPECT_FALSE(keyboard.receive(report({0x01})).has_value());
    // The third report came after the device had gone, so it isn't even logged, unlike a malformed
    // report sent to a device that is present.
    EXPECT_EQ(keyboard.request_count(), 2u);
}

TEST(SimKeyboardTest, DescriptorCarriesTheMarkerOfItsMode)
{
    // The same options are changed step by step, and a new keyboard is made from them for each
    // check.
    SimOptions options = keyboard_options();
    EXPECT_EQ(SimKeyboard(options).descriptor().serial_number, KELO_SERIAL_NUMBER_MAGIC);
    options.bootloader = true;
    EXPECT_EQ(SimKeyboard(options).descriptor().serial_number, KEBL_SERIAL_NUMBER_MAGIC);
    // An explicit serial number wins over the marker, even though bootloader mode is still on.
    options.serial_number = QStringLiteral("ABC");
    EXPECT_EQ(SimKeyboard(options).descriptor().serial_number, "ABC");
}

TEST(SimKeyboardTest, DefinitionFileSetsTheUsbIdsAndName)
{
    const SimOptions options = options_for_definition_file(
        test::data_path(QStringLiteral("corpus/definitions/cannonkeys__satisfaction75__satisfaction75.json")));
    EXPECT_EQ(options.vendor_id, 0xCA04);
    EXPECT_EQ(options.product_id, 0x57F5);
    EXPECT_EQ(options.product, "Satisfaction75");
    // The definition must be the file's bytes unchanged, not JSON that was parsed and written out
    // again.
    EXPECT_EQ(options.definition,
              test::read_data(QStringLiteral("corpus/definitions/cannonkeys__satisfaction75__satisfaction75.json")));
}

TEST(SimKeyboardTest, ADefinitionFileThatIsNotJsonIsRefused)
{
    // This file exists but can't be parsed, while the next one doesn't exist; callers get the same
    // error type for both.
    EXPECT_THROW(options_for_definition_file(test::data_path(QStringLiteral("corpus/README.md"))), Error);
    EXPECT_THROW(options_for_definition_file(QStringLiteral("/nonexistent/definition.json")), Error);
}

// Bootloader mode.

QByteArray frame(std::initializer_list<int> command)
{
    // The padding is applied to the command alone, and the report id is put in front afterwards.
    return QByteArray(1, '\0') + pad_for_kebl(bytes(command));
}

TEST(SimBootloaderTest, AnswersTheIdentifierAndVersionQueries)
{
    SimOptions options;
    options.bootloader = true;
    // Sent lowest byte first, so the reply starts with 0x88 and ends with 0x11, filled with zeros
    // to 64 bytes.
    options.keyboard_id = 0x1122334455667788ULL;
    options.bootloader_version = 1;
    SimKeyboard bootloader(options);

    // The identifier is the keyboard id in wire order, as the keyboard reports it.
    EXPECT_EQ(bootloader.receive(frame({'V', 'C', 0x01})),
              padded(bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}), 64));
    EXPECT_EQ(bootloader.receive(frame({'V', 'C', 0x00})), padded(bytes({0x01}), 64));
}

TEST(SimBootloaderTest, AnUnsetIdentifierReadsAsAllOnes)
{
    SimOptions options;
    options.bootloader = true;
    // An explicit bootloader_uid is reported in place of the identifier derived from the keyboard
    // id.
    options.bootloader_uid = QByteArray(8, '\xFF');
    SimKeyboard bootloader(options);

    EXPECT_EQ(bootloader.receive(frame({'V', 'C', 0x01}))->left(8), QByteArray(8, '\xFF'));
}

TEST(SimBootloaderTest, IgnoresKeyboardRequestsAndUnknownFrames)
{
    SimOptions options;
    options.bootloader = true;
    SimKeyboard bootloader(options);

    // One case for each way of not being understood: a keyboard request, the right prefix with an
    // unknown command, and a known command behind the wrong prefix. All three stay silent, with no
    // 0xFF reply, but are logged.
    EXPECT_FALSE(bootloader.receive(report({0x01})).has_value());
    EXPECT_FALSE(bootloader.receive(frame({'V', 'C', 0x7E})).has_value());
    EXPECT_FALSE(bootloader.receive(frame({'X', 'Y', 0x01})).has_value());
    EXPECT_EQ(bootloader.request_count(), 3u);
}

// The definition blocks.

QByteArray fetch_definition(SimKeyboard& keyboard)
{
    // The replies are dereferenced unchecked, so the keyboard passed in must answer every request;
    // one set up to drop replies can't be used here.
    const QByteArray size_reply = *keyboard.receive(report({0xFE, 0x01}));
    uint32_t size = 0;
    // Starts at the highest of four little-endian bytes: 28 00 00 00 gives 40. The cast to uint8_t
    // matters where char is signed, because a byte from 0x80 up would otherwise be sign-extended
    // and set the upper bits.
    for (int i = 3; i >= 0; --i)
        size = size << 8 | static_cast<uint8_t>(size_reply[i]);
    QByteArray out;
    // Covers a partly filled last block without asking for one too many: 40 bytes take blocks 0
    // and 1, 64 bytes also take two, and size 0 takes none.
    for (uint32_t block = 0; block * MSG_LEN < size; ++block) {
        // The block number is sent low byte first in four bytes. Only the lower two are filled
        // here, which reaches block 65535.
        const QByteArray reply = *keyboard.receive(
            report({0xFE, 0x02, static_cast<int>(block & 0xFF), static_cast<int>(block >> 8 & 0xFF), 0, 0}));
        // Cuts the zero fill off the last block: with 40 bytes, block 1 contributes 40 - 32 = 8.
        // Left in, the zeros would become part of the compressed data.
        out += reply.left(static_cast<int>(std::min<uint32_t>(MSG_LEN, size - block * MSG_LEN)));
    }
    return out;
}

// Pairs the keyboard's compression with the format name given to the decompressor; the two must
// describe the same container.
struct ContainerCase {
    Compression compression;
    const char* xz_format;
};

class SimDefinitionTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(SimDefinitionTest, BlocksCarryTheCompressedDefinition)
{
    SimOptions options = keyboard_options();
    options.definition = test::read_data(QStringLiteral("corpus/definitions/ai03__orbit_x__orbit_x.json"));
    options.compression = GetParam().compression;
    SimKeyboard keyboard(options);

    const QByteArray compressed = fetch_definition(keyboard);

    EXPECT_EQ(compressed, keyboard.state().compressed_definition);
    // Makes sure that the definition spans more than two blocks, so that assembling them in order
    // is really tested.
    EXPECT_GT(compressed.size(), 2 * MSG_LEN);
    // Decompressing must give back the original definition exactly; the comparison with the state
    // alone would pass for any bytes served faithfully.
    EXPECT_EQ(xz_decompress(compressed, GetParam().xz_format), options.definition);
}

INSTANTIATE_TEST_SUITE_P(Containers, SimDefinitionTest,
                         testing::Values(ContainerCase{Compression::Xz, "xz"},
                                         ContainerCase{Compression::LzmaAlone, "lzma"}));

TEST(SimKeyboardTest, TheLastBlockIsZeroFilledAndBlocksPastTheEndAreZeros)
{
    SimKeyboard keyboard(keyboard_options());
    // Replaces the stored data after construction to get a known size: 40 bytes are one full block
    // of 32 and 8 bytes more.
    keyboard.state().compressed_definition = QByteArray(40, '\x5A');

    EXPECT_EQ(keyboard.receive(report({0xFE, 0x01})), padded(bytes({40}), MSG_LEN));
    EXPECT_EQ(keyboard.receive(report({0xFE, 0x02, 0, 0, 0, 0})), QByteArray(MSG_LEN, '\x5A'));
    EXPECT_EQ(keyboard.receive(report({0xFE, 0x02, 1, 0, 0, 0})), padded(QByteArray(8, '\x5A'), MSG_LEN));
    EXPECT_EQ(keyboard.receive(report({0xFE, 0x02, 2, 0, 0, 0})), QByteArray(MSG_LEN, '\0'));
    // The highest block number there is. Multiplied by the block size it no longer fits in 32
    // bits, and the reply must still be zeros and not data from the start.
    EXPECT_EQ(keyboard.receive(report({0xFE, 0x02, 0xFF, 0xFF, 0xFF, 0xFF})), QByteArray(MSG_LEN, '\0'));
}

} // namespace
} // namespace kelo::sim
