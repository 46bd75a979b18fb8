/*
 * Loads a Keyboard from a simulated firmware held in the same process and compares both ends: the
 * copy the object keeps, and the state and request log of the simulator. SimConnection's open()
 * returns a keyboard that is already loaded, while connect() returns one that has sent nothing
 * yet, for tests that watch reload() fail. The log also holds the requests made while loading, so
 * tests that count writes clear it first. Message offsets in the checks count from the command
 * byte, because the helpers strip the report id.
 */
#include "core/definition/lzma_codec.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "support/keyboard_test_access.h"
#include "support/sim_connection.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <random>

namespace kelo {
namespace {

using test::grid_definition;
using test::SimConnection;
using Json = nlohmann::ordered_json;

sim::SimOptions grid_options(const Json& definition, uint8_t layers = 4)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.layers = layers;
    return options;
}

// Messages of the requests the firmware received, report id removed.
std::vector<QByteArray> messages(const sim::SimKeyboard& keyboard)
{
    std::vector<QByteArray> out;
    for (const auto& request : keyboard.request_log()) {
        out.push_back(request.report.mid(1));
    }
    return out;
}

std::vector<QByteArray> messages_with_command(const sim::SimKeyboard& keyboard, uint8_t command)
{
    std::vector<QByteArray> out;
    for (const QByteArray& message : messages(keyboard)) {
        // char may be signed; a command such as 0xFE would then read as -2 and never match.
        if (static_cast<uint8_t>(message[0]) == command) {
            out.push_back(message);
        }
    }
    return out;
}

// Gives 0 to 255 whatever the sign of char, so bytes can be shifted and joined into larger
// numbers.
int u8(const QByteArray& data, int offset)
{
    return static_cast<uint8_t>(data[offset]);
}

// A definition document whose xz form is exactly `size` bytes: random
// filler in a member of its own grows the compressed text by about one byte
// per two characters, so a search over the filler length finds it.
QByteArray definition_compressing_to(int size)
{
    // The fixed seed gives the same filler in each run, so the length found does not change from
    // run to run.
    std::mt19937 random(7);
    std::string noise;
    // A hexadecimal digit carries four bits, so 8 * size digits compress to roughly 4 * size
    // bytes. For 700 that is 5600 digits and about 2800 bytes, well above what the search has to
    // reach.
    for (int i = 0; i < 8 * size; ++i) {
        noise.push_back("0123456789abcdef"[random() % 16]);
    }
    const auto text_with = [&](size_t length) {
        Json document = grid_definition(1, 2, {{0, 0}, {0, 1}});
        document["filler"] = noise.substr(0, length);
        return QByteArray::fromStdString(document.dump());
    };
    const auto compressed_size = [&](size_t length) {
        return lzma_compress(text_with(length), LzmaContainer::Xz).size();
    };
    size_t low = 0;
    size_t high = noise.size();
    // Finds the shortest filler whose compressed form is not below size, on the assumption that
    // the compressed form grows with the filler.
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (compressed_size(middle) < size) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // The compressed size does not follow the length strictly, so the search can land beside an
    // exact hit; the 16 lengths below low and those up to low + 15 are tried. The test for low >
    // 16 keeps the unsigned subtraction from wrapping. An xz stream is a multiple of four bytes
    // long, so only such sizes can be found.
    for (size_t length = low > 16 ? low - 16 : 0; length < low + 16 && length <= noise.size(); ++length) {
        if (compressed_size(length) == size) {
            return text_with(length);
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so callers have to check for
    // the empty result.
    ADD_FAILURE() << "no filler gives " << size << " compressed bytes";
    return {};
}

TEST(KeyboardDefinitionFetch, SevenHundredBytesComeInTwentyTwoBlocksTheLastCut)
{
    const QByteArray text = definition_compressing_to(700);
    ASSERT_FALSE(text.isEmpty());
    sim::SimOptions options;
    options.definition = text;
    SimConnection link(options);
    // The simulator compresses the text itself. The block count below holds only if it arrives at
    // 700 bytes too.
    ASSERT_EQ(link.sim->state().compressed_definition.size(), 700);

    const auto keyboard = link.open();

    std::vector<uint32_t> blocks;
    for (const QByteArray& message : messages_with_command(*link.sim, CMD_VIA_KELO_PREFIX)) {
        // The block number takes four bytes, lowest first, unlike the keymap offsets, which go
        // highest first.
        if (u8(message, 1) == CMD_KELO_GET_DEFINITION) {
            blocks.push_back(static_cast<uint32_t>(u8(message, 2) | u8(message, 3) << 8 | u8(message, 4) << 16 |
                                                   u8(message, 5) << 24));
        }
    }
    // Blocks carry 32 bytes: 21 of them cover 672, and block 21 brings the remaining 28. Comparing
    // with 0 to 21 shows that each is asked for once and in ascending order.
    std::vector<uint32_t> expected(22);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(blocks, expected);
    // Only 28 bytes of the last block belong to the definition: anything
    // more would break the decompression.
    EXPECT_EQ(*keyboard->definition(), Json::parse(text.toStdString()));
}

TEST(KeyboardKeymapRead, FiveHundredSixtyBytesComeInTwentyRequests)
{
    // 4 layers × 5 rows × 14 columns × 2 bytes make 560 bytes, exactly 20 pieces of 28.
    SimConnection link(grid_options(grid_definition(5, 14, test::all_positions(5, 14)), 4));

    const auto keyboard = link.open();

    const auto reads = messages_with_command(*link.sim, CMD_VIA_KEYMAP_GET_BUFFER);
    ASSERT_EQ(reads.size(), 20u);
    for (size_t i = 0; i < reads.size(); ++i) {
        // The offset counts bytes and is sent high byte first: request 19 starts at 532, sent as
        // 02 14.
        EXPECT_EQ(u8(reads[i], 1) << 8 | u8(reads[i], 2), static_cast<int>(i * 28)) << i;
        EXPECT_EQ(u8(reads[i], 3), 28) << i;
    }
    // The last entry of the last layer came from the last request.
    const sim::SimState& state = link.sim->state();
    EXPECT_EQ(keyboard->layout().at({3, 4, 13}),
              keyboard->keycodes()->serialize(state.keymap[state.keymap_index(3, 4, 13)]));
}

// Layer 1 of the simulator's default keymap holds keys numbered differently in each generation; read with the
// keyboard's own table they are the same names in both.
TEST(KeyboardKeymapRead, KeysNumberedPerGenerationReadAsTheSameNames)
{
    for (const uint32_t protocol : {6u, 5u}) {
        auto options = grid_options(grid_definition(1, 5, test::all_positions(1, 5)), 3);
        options.kelo_protocol = protocol;
        SimConnection link(options);
        const auto keyboard = link.open();
        const QStringList expected = {"MO(1)", "TG(2)", "TO(1)", "LCTL_T(KC_A)", "KC_GESC"};
        for (int col = 0; col < 5; ++col) {
            // Layer 0 holds 0x04 to 0x08 under either protocol, so the expected name can be
            // derived from the number. The numbers of layer 1 depend on the protocol, so its names
            // are spelled out.
            EXPECT_EQ(keyboard->layout().at({0, 0, col}), keyboard->keycodes()->serialize(0x04 + col)) << protocol;
            EXPECT_EQ(keyboard->layout().at({1, 0, col}), expected[col]) << protocol << " col " << col;
        }
        EXPECT_EQ(keyboard->layout().at({2, 0, 0}), "BL_TOGG") << protocol;
        EXPECT_EQ(keyboard->layout().at({2, 0, 2}), "KC_MS_U") << protocol;
    }
}

TEST(KeyboardKeymapRead, ShortLastPieceAsksOnlyForWhatIsLeft)
{
    // 2 layers × 3 × 5 × 2 = 60 bytes: pieces of 28, 28 and 4.
    SimConnection link(grid_options(grid_definition(3, 5, test::all_positions(3, 5)), 2));

    link.open();

    const auto reads = messages_with_command(*link.sim, CMD_VIA_KEYMAP_GET_BUFFER);
    ASSERT_EQ(reads.size(), 3u);
    // The two full pieces end at 56, which fits into the low byte of the offset. Asking for 28
    // bytes again would run past the 60 the keymap has.
    EXPECT_EQ(u8(reads[2], 2), 56);
    EXPECT_EQ(u8(reads[2], 3), 4);
}

TEST(KeyboardKeymapRead, PositionOutsideTheMatrixFailsAfterTheWholeBufferWasRead)
{
    auto positions = test::all_positions(5, 14);
    // Rows count from 0, so row 5 is the first one outside a matrix of five rows.
    positions.emplace_back(5, 0);
    SimConnection link(grid_options(grid_definition(5, 14, positions), 4));
    const auto keyboard = link.connect();

    try {
        keyboard->reload();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "malformed kelo.json, key references 5,0 but matrix declares rows=5 cols=14");
    }
    // All 560 bytes were fetched despite the bad position, so the error arises when keys are
    // looked up in the buffer, not ahead of the reading.
    EXPECT_EQ(messages_with_command(*link.sim, CMD_VIA_KEYMAP_GET_BUFFER).size(), 20u);
}

TEST(KeyboardKeymapRead, AKeymapBeyondTheBufferOffsetsIsRefusedBeforeReading)
{
    // 255 layers × 16 × 16 × 2 bytes cannot be addressed with 16-bit offsets.
    SimConnection link(grid_options(grid_definition(16, 16, {{0, 0}}), 255));
    const auto keyboard = link.connect();

    // The keymap would take 130560 bytes, while a 16-bit offset ends at 65535. The size is checked
    // up front, so no piece of it is requested.
    EXPECT_THROW(keyboard->reload(), Error);
    EXPECT_TRUE(messages_with_command(*link.sim, CMD_VIA_KEYMAP_GET_BUFFER).empty());
}

// One case of the table below. The name becomes part of the test's name, so it must be unique and
// consist of letters, digits and underscores.
struct VersionCase {
    const char* name;
    uint16_t via;
    uint32_t kelo;
    bool accepted;
};

class KeyboardVersionCheck : public testing::TestWithParam<VersionCase> {};

TEST_P(KeyboardVersionCheck, AcceptsOnlySupportedVersionsBeforeStoringTheDefinition)
{
    sim::SimOptions options = grid_options(grid_definition(1, 2, {{0, 0}, {0, 1}}));
    options.via_protocol = GetParam().via;
    options.kelo_protocol = GetParam().kelo;
    SimConnection link(options);
    const auto keyboard = link.connect();

    if (GetParam().accepted) {
        keyboard->reload();
        EXPECT_TRUE(keyboard->definition().has_value());
        EXPECT_EQ(keyboard->kelo_protocol(), GetParam().kelo);
    } else {
        // A refusal must not leave a half-loaded object: no definition, no keys and no matrix
        // size.
        EXPECT_THROW(keyboard->reload(), ProtocolError);
        EXPECT_FALSE(keyboard->definition().has_value());
        EXPECT_TRUE(keyboard->keys().empty());
        EXPECT_EQ(keyboard->rows(), 0);
    }
}

// With the extension present only VIA 9 passes, its neighbours 8 and 10 do not; the wider range
// for stock firmware is tested below. Kelo protocols 0 and 6 pass, 7 is one too many.
INSTANTIATE_TEST_SUITE_P(Versions, KeyboardVersionCheck,
                         testing::Values(VersionCase{"via9_kelo6", 9, 6, true}, VersionCase{"via9_kelo0", 9, 0, true},
                                         VersionCase{"via9_kelo7", 9, 7, false},
                                         VersionCase{"via10_kelo6", 10, 6, false},
                                         VersionCase{"via8_kelo6", 8, 6, false},
                                         // All 32 bits set is not the -1 of "no extension".
                                         VersionCase{"via9_kelo_all_ones", 9, 0xFFFFFFFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stock firmware of VIA 9 to 13 opens with a handed-in definition; later
// versions are refused before the definition is stored, with a message that
// names the version and the highest one known.
TEST(KeyboardVersionCheck, SideloadAcceptsStockViaVersionsUpTo13)
{
    // 8 and 14 lie just outside the range. 0x0100 must be reported as 256: reading only the low
    // byte would name 0, and swapped bytes would name 1.
    for (const uint16_t via : {8, 9, 10, 11, 12, 13, 14, 0x0100}) {
        sim::SimOptions options = grid_options(grid_definition(1, 2, {{0, 0}}));
        options.via_protocol = via;
        // Firmware without the extension does not supply a definition, so reload() is given one.
        options.extension = false;
        SimConnection link(options);
        const auto keyboard = link.connect();

        if (via >= 9 && via <= 13) {
            keyboard->reload(grid_definition(1, 2, {{0, 0}}));
            EXPECT_EQ(keyboard->via_protocol(), via);
            EXPECT_TRUE(keyboard->definition().has_value());
        } else {
            try {
                keyboard->reload(grid_definition(1, 2, {{0, 0}}));
                ADD_FAILURE() << "VIA " << via << " was accepted";
            } catch (const ProtocolError& e) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("The keyboard speaks VIA protocol %1; this Kelo knows VIA protocols 9 to 13.")
                              .arg(via));
            }
            EXPECT_FALSE(keyboard->definition().has_value());
        }
    }
}

// A loaded keyboard of two layers, two rows, three columns and two encoders, with layout labels
// and layout options of 1. The constructor clears the log after loading, so the tests count only
// the requests of their own writes.
class KeyboardWrites : public testing::Test {
protected:
    KeyboardWrites()
    {
        sim::SimOptions options = grid_options(grid_definition(2, 3, test::all_positions(2, 3), true, 2), 2);
        options.layout_options = 1;
        link_ = std::make_unique<SimConnection>(options);
        keyboard_ = link_->open();
        link_->sim->clear_request_log();
    }

    const sim::SimState& state() { return link_->sim->state(); }

    // Declared before keyboard_ and so destroyed after it: the connection outlasts the keyboard
    // opened through it.
    std::unique_ptr<SimConnection> link_;
    std::unique_ptr<Keyboard> keyboard_;
};

TEST_F(KeyboardWrites, SetKeyReachesTheKeyboardAndTheCopy)
{
    keyboard_->set_key(1, 1, 2, "LSFT(KC_B)");

    ASSERT_EQ(link_->sim->request_count(), 1u);
    // Command 05, then layer, row and column, then the keycode high byte first. 0x0205 is the left
    // shift bit 0x02 over KC_B, 0x05.
    EXPECT_EQ(messages(*link_->sim)[0].left(6).toHex(' '), "05 01 01 02 02 05");
    EXPECT_EQ(state().keymap[state().keymap_index(1, 1, 2)], 0x0205);
    EXPECT_EQ(keyboard_->layout().at({1, 1, 2}), "LSFT(KC_B)");
}

TEST_F(KeyboardWrites, SetEncoderSendsItsKeycodeBigEndian)
{
    keyboard_->set_encoder(1, 1, 1, "KC_MUTE");

    ASSERT_EQ(link_->sim->request_count(), 1u);
    const uint16_t mute = static_cast<uint16_t>(Keycode::deserialize("KC_MUTE"));
    // The message is fe 04, layer, encoder and direction, then the high and the low byte of the
    // keycode. The two bytes are taken from the keycode table, so the check does not fix the
    // number of KC_MUTE.
    EXPECT_EQ(messages(*link_->sim)[0].left(7).toHex(' '), QByteArray::fromHex("fe04010101").toHex(' ') + ' ' +
                                                               QByteArray(1, static_cast<char>(mute >> 8)).toHex() +
                                                               ' ' + QByteArray(1, static_cast<char>(mute)).toHex());
    EXPECT_EQ(state().encoders[state().encoder_index(1, 1)][1], mute);
    EXPECT_EQ(keyboard_->encoder_layout().at({1, 1, 1}), "KC_MUTE");
}

TEST_F(KeyboardWrites, SetLayoutOptionsSendsTheWholeWord)
{
    keyboard_->set_layout_options(0x01020304);

    ASSERT_EQ(link_->sim->request_count(), 1u);
    // Two command bytes, then all 32 bits with the highest byte first.
    EXPECT_EQ(messages(*link_->sim)[0].left(6).toHex(' '), "03 02 01 02 03 04");
    EXPECT_EQ(state().layout_options, 0x01020304u);
    EXPECT_EQ(keyboard_->layout_options(), 0x01020304);
}

TEST_F(KeyboardWrites, ValuesAlreadyHeldSendNothingEvenForReset)
{
    // The copy says RESET already: no write and no unlock, although the
    // keyboard is locked and no unlock form is installed.
    KeyboardTestAccess::layout(*keyboard_)[{0, 0, 0}] = RESET_KEYCODE;
    KeyboardTestAccess::encoder_layout(*keyboard_)[{0, 0, 0}] = RESET_KEYCODE;
    // A value taken from the copy and written back unchanged counts as already held too.
    const QString held = keyboard_->layout().at({0, 1, 1});

    keyboard_->set_key(0, 0, 0, RESET_KEYCODE);
    keyboard_->set_encoder(0, 0, 0, RESET_KEYCODE);
    keyboard_->set_key(0, 1, 1, held);
    // 1 is what the fixture gave the simulator and what loading read back.
    keyboard_->set_layout_options(1);

    EXPECT_EQ(link_->sim->request_count(), 0u);
}

// Layers, rows, encoders and directions each run from 0 to 1 here, so each call uses the first
// index past one of these ranges. The check comes before sending: the log stays empty.
TEST_F(KeyboardWrites, PositionsTheKeymapDoesNotHoldAreRefused)
{
    EXPECT_THROW(keyboard_->set_key(2, 0, 0, "KC_A"), Error);
    EXPECT_THROW(keyboard_->set_key(0, 2, 0, "KC_A"), Error);
    EXPECT_THROW(keyboard_->set_encoder(0, 2, 0, "KC_A"), Error);
    EXPECT_THROW(keyboard_->set_encoder(0, 0, 2, "KC_A"), Error);
    EXPECT_EQ(link_->sim->request_count(), 0u);
}

TEST_F(KeyboardWrites, AFailedSendLeavesTheCopyAsItWas)
{
    const QString before = keyboard_->layout().at({0, 0, 1});
    link_->sim->faults().never_answer = true;

    // The copy may change only after the send has succeeded. Otherwise a second try with KC_Z
    // would be taken for a value already held and would send nothing.
    EXPECT_THROW(keyboard_->set_key(0, 0, 1, "KC_Z"), Error);

    EXPECT_EQ(keyboard_->layout().at({0, 0, 1}), before);
}

TEST(KeyboardLayoutOptions, KeyboardWithoutLabelsNeverGetsThePacket)
{
    SimConnection link(grid_options(grid_definition(1, 2, {{0, 0}, {0, 1}})));
    const auto keyboard = link.open();
    EXPECT_EQ(keyboard->layout_options(), -1);
    EXPECT_TRUE(messages_with_command(*link.sim, CMD_VIA_GET_KEYBOARD_VALUE).empty());
    link.sim->clear_request_log();

    // Without labels there are no options to set, so the call changes neither the copy nor the
    // keyboard, and -1 stays.
    keyboard->set_layout_options(3);

    EXPECT_EQ(keyboard->layout_options(), -1);
    EXPECT_EQ(link.sim->request_count(), 0u);
}

TEST(KeyboardIdentity, UidIsTheIdInWireOrder)
{
    sim::SimOptions options = grid_options(grid_definition(1, 1, {{0, 0}}));
    options.keyboard_id = 0x0123456789ABCDEFULL;
    SimConnection link(options);
    const auto keyboard = link.open();

    // The lowest byte of the number comes first, so EF leads and 01 ends the eight bytes.
    EXPECT_EQ(keyboard->get_uid(), QByteArray::fromHex("EFCDAB8967452301"));
}

TEST(KeyboardMatrixPoll, AnswersTheMatrixOfAnUnlockedKeyboard)
{
    sim::SimOptions options = grid_options(grid_definition(2, 10, {{0, 0}}));
    options.unlocked = true;
    // Row 0 has columns 0 and 9 down: bit 9 gives 02 in the first byte and bit 0 gives 01 in the
    // second. Row 1 has column 3 down, bit 3, which gives 00 08. The two bytes in front of the
    // rows are skipped below.
    options.pressed = {{0, 0}, {0, 9}, {1, 3}};
    SimConnection link(options);
    const auto keyboard = link.open();

    const std::optional<QByteArray> reply = keyboard->matrix_poll();

    ASSERT_TRUE(reply.has_value());
    // Two bytes per row, column 0 the lowest bit of the row's last byte.
    EXPECT_EQ(reply->mid(2, 4).toHex(' '), "02 01 00 08");
}

TEST(KeyboardMatrixPoll, WithoutAViaVersionNothingIsSent)
{
    SimConnection link(grid_options(grid_definition(1, 1, {{0, 0}})));
    // Nothing has been loaded after connect(), so no VIA version is known yet. matrix_poll() then
    // returns an empty optional instead of sending a request.
    const auto keyboard = link.connect();

    EXPECT_FALSE(keyboard->matrix_poll().has_value());
    EXPECT_EQ(link.sim->request_count(), 0u);
}

} // namespace
} // namespace kelo
