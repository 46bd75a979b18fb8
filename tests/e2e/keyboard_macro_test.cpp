/*
 * Runs the keyboard protocol code against a simulated device and checks how macro bytes are read,
 * written, saved as JSON and restored. A test presets the simulator's buffer through SimOptions,
 * opens a SimConnection, makes its macro calls and compares the request log, the simulator's
 * buffer or the copy that the keyboard object holds. Opening already reads the buffer, so tests
 * that count later traffic clear the log between open() and the call they examine. On a locked
 * keyboard the unlock form has to be installed before the restore, because it plays the user who
 * holds the keys.
 */
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <tuple>

namespace kelo {
namespace {

using json = nlohmann::ordered_json;
using test::SimConnection;

// The count is narrowed to 8 bits and the size to 16, so they must stay within 255 and 65535. The
// content may be shorter than the size, as with 4 bytes for a 64-byte buffer. The keyboard starts
// unlocked, so writes need no unlock form unless the options go through locked().
sim::SimOptions macro_keyboard(int count, int size, const QByteArray& content = {}, uint32_t kelo_protocol = 6)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(test::grid_definition(1, 2, test::all_positions(1, 2)).dump());
    options.layers = 1;
    options.kelo_protocol = kelo_protocol;
    options.macro_count = static_cast<uint8_t>(count);
    options.macro_memory = static_cast<uint16_t>(size);
    options.macro_buffer = content;
    options.unlocked = true;
    return options;
}

// The macro buffer requests that reached the keyboard, as (command, offset, size).
struct BufferRequest {
    int command;
    int offset;
    int size;
    friend bool operator==(const BufferRequest&, const BufferRequest&) = default;
};

// Keeps only the two buffer commands, in the order sent, so that other requests made while opening
// or unlocking do not disturb the comparisons.
std::vector<BufferRequest> buffer_requests(const sim::SimKeyboard& keyboard)
{
    std::vector<BufferRequest> out;
    for (const sim::SimRequest& r : keyboard.request_log()) {
        // Byte 1 holds the command, bytes 2 and 3 the offset with the high byte first, and byte 4
        // the size: 00 54 gives offset 84. The casts to uint8_t keep a byte of 0x80 or more from
        // turning negative where char is signed.
        const int command = static_cast<uint8_t>(r.report[1]);
        if (command == CMD_VIA_MACRO_GET_BUFFER || command == CMD_VIA_MACRO_SET_BUFFER)
            out.push_back({command, static_cast<uint8_t>(r.report[2]) << 8 | static_cast<uint8_t>(r.report[3]),
                           static_cast<uint8_t>(r.report[4])});
    }
    return out;
}

// GoogleTest finds this overload by argument-dependent lookup and uses it when a comparison fails;
// without it a mismatch would show as the raw bytes of the struct.
void PrintTo(const BufferRequest& r, std::ostream* os)
{
    *os << "(" << r.command << ", " << r.offset << ", " << r.size << ")";
}

constexpr int GET = CMD_VIA_MACRO_GET_BUFFER;
constexpr int SET = CMD_VIA_MACRO_SET_BUFFER;

// Three macros of 19 bytes each: the last ends at byte 59, inside the third 28-byte piece.
QByteArray three_long_macros()
{
    // Joining counted pieces keeps the zero bytes as data: 3 * (19 + 1) = 60 bytes.
    return QByteArray(19, 'a') + '\0' + QByteArray(19, 'b') + '\0' + QByteArray(19, 'c') + '\0';
}

TEST(KeyboardMacro, ReloadReadsCountSizeAndStopsOnceMoreZeroBytesThanMacrosArrived)
{
    // The three ends are at bytes 19, 39 and 59; the reading goes on until a fourth zero byte (byte 90, in the
    // fourth piece) shows that nothing after the macros was cut off, and not further into the 900 bytes.
    const QByteArray content = three_long_macros() + QByteArray(30, 'z');
    SimConnection link(macro_keyboard(3, 900, content));
    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->macros().macro_count(), 3);
    EXPECT_EQ(keyboard->macros().macro_memory(), 900);
    // The held copy ends at the third zero byte, so of the 4 * 28 = 112 bytes read only 60 remain
    // and the z bytes are dropped.
    EXPECT_EQ(keyboard->macros().macro(), three_long_macros());
    EXPECT_EQ(buffer_requests(*link.sim),
              (std::vector<BufferRequest>{{GET, 0, 28}, {GET, 28, 28}, {GET, 56, 28}, {GET, 84, 28}}));
}

TEST(KeyboardMacro, ReloadOfABufferWithoutEnoughEndsReadsItAllAndPadsWithEmptyMacros)
{
    // 40 bytes without a zero byte: one unterminated macro, three missing ones.
    SimConnection link(macro_keyboard(4, 40, QByteArray(40, 'x')));
    const auto keyboard = link.open();

    // One zero byte is added for each of the four missing ends: the first closes the x text, the
    // others are the empty macros. The held copy is now 44 bytes, so it can be longer than the
    // 40-byte buffer on the device.
    EXPECT_EQ(keyboard->macros().macro(), QByteArray(40, 'x') + QByteArray(4, '\0'));
    // The second read asks for just 40 - 28 = 12 bytes, so reading does not run past the reported
    // size.
    EXPECT_EQ(buffer_requests(*link.sim), (std::vector<BufferRequest>{{GET, 0, 28}, {GET, 28, 12}}));
    EXPECT_EQ(keyboard->save_macro(),
              json::parse(R"([[["text","xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"]],[],[],[]])"));
}

TEST(KeyboardMacro, KeyboardWithoutBufferSendsNoBufferRead)
{
    SimConnection link(macro_keyboard(0, 0));
    const auto keyboard = link.open();

    EXPECT_TRUE(keyboard->macros().macro().isEmpty());
    EXPECT_TRUE(buffer_requests(*link.sim).empty());
    // restore_macros() ignores anything but a list, so the saved form has to be a list even when
    // there are no macros.
    EXPECT_EQ(keyboard->save_macro(), json::array());
}

TEST(KeyboardMacro, SetMacroWritesPiecesOf28AndLeavesTheRestOfTheBuffer)
{
    SimConnection link(macro_keyboard(3, 100, QByteArray(100, 'q')));
    const auto keyboard = link.open();
    link.sim->clear_request_log();

    keyboard->set_macro(three_long_macros());

    // The 60 bytes go out as 28 + 28 + 4. The last request carries only the remainder, which is
    // why the q bytes from byte 60 on survive.
    EXPECT_EQ(buffer_requests(*link.sim), (std::vector<BufferRequest>{{SET, 0, 28}, {SET, 28, 28}, {SET, 56, 4}}));
    EXPECT_EQ(link.sim->state().macro_buffer, three_long_macros() + QByteArray(40, 'q'));
    EXPECT_EQ(keyboard->macros().macro(), three_long_macros());
}

TEST(KeyboardMacro, SetMacroTooBigFailsBeforeSending)
{
    SimConnection link(macro_keyboard(2, 50));
    const auto keyboard = link.open();
    // Kept to show that the failing call does not replace the held copy before it checks the size.
    const QByteArray held = keyboard->macros().macro();
    link.sim->clear_request_log();

    try {
        keyboard->set_macro(QByteArray(51, 'a'));
        // FAIL() records the failure and returns from the test without throwing, so the handler
        // below does not swallow it.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the macro is too big: got 51 max 50");
    }
    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(keyboard->macros().macro(), held);

    // Exactly the buffer size fits.
    keyboard->set_macro(QByteArray(49, 'a') + '\0');
    EXPECT_EQ(link.sim->state().macro_buffer, QByteArray(49, 'a') + '\0');
}

// The user at the keyboard: holds the named keys as soon as the unlock starts.
class HoldingForm : public PollingUnlockForm {
public:
    explicit HoldingForm(sim::SimKeyboard& sim) : PollingUnlockForm(0, 1000), sim_(sim) {}
    // Number of unlocks started. Tests expect 0 when a restore had nothing to write and 1 when it
    // had to unlock first.
    int runs = 0;

protected:
    // Marks each key the session asks for as pressed in the simulator's state, so that the polling
    // which follows finds them held. Without it no one would press the keys and the unlock could
    // not complete.
    void on_started(UnlockSession& session) override
    {
        ++runs;
        for (const auto& key : session.keys())
            sim_.state().pressed.insert(key);
    }

private:
    // Not owned, so the simulator must outlive the form. The tests declare the connection before
    // the form, which makes it the last to be destroyed.
    sim::SimKeyboard& sim_;
};

// Takes the options by value and returns the changed copy, so it can wrap macro_keyboard() and
// override the unlocked state set there. The unlock key has to be a position that exists in the 1
// by 2 grid.
sim::SimOptions locked(sim::SimOptions options)
{
    options.unlocked = false;
    options.unlock_keys = {{0, 1}};
    options.unlock_counter = 3;
    return options;
}

TEST(KeyboardMacro, RestoringTheHeldMacrosSendsNothingAndAsksForNoUnlock)
{
    // Four macros, each closed by a zero byte: 01 01 04 is a tap of KC_A, the next is a lone zero
    // byte and so empty, 68 69 is "hi", and the last is empty again.
    const QByteArray content = QByteArray::fromHex("010104000068690000");
    SimConnection link(locked(macro_keyboard(4, 64, content)));
    const auto keyboard = link.open();
    const json saved = keyboard->save_macro();
    EXPECT_EQ(saved, json::parse(R"([[["tap","KC_A"]],[],[["text","hi"]],[]])"));
    link.sim->clear_request_log();
    auto form = std::make_shared<HoldingForm>(*link.sim);
    ScopedUnlockForm installed(form);

    keyboard->restore_macros(saved);

    // Not even the unlock status is requested, so the comparison with the held bytes has to come
    // before the unlock.
    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(form->runs, 0);
}

// Text that is not ASCII, and bytes that are not UTF-8 at all, come back from a backup exactly as they were: the
// restore of an unchanged backup writes nothing, and a second backup is the same file.
TEST(KeyboardMacro, ABackupOfTextThatIsNotAsciiRestoresWithoutAWriteAndSavesTheSameAgain)
{
    for (const uint32_t protocol : {6u, 1u}) {
        // "é", a Latin-1 byte alone, a tap of KC_A (format 2 or 1), "€", a character cut short.
        const QByteArray tap = protocol == 6 ? QByteArray::fromHex("010104") : QByteArray::fromHex("0104");
        // Three macros: the first runs up to the zero byte after e2 82 ac, the second is only the
        // incomplete e2 82, and the third is empty.
        const QByteArray content = QByteArray::fromHex("c3a9e9") + tap + QByteArray::fromHex("e282ac00e2820000");
        SimConnection link(locked(macro_keyboard(3, 64, content, protocol)));
        const auto keyboard = link.open();
        const QByteArray file = save_layout(*keyboard);
        link.sim->clear_request_log();
        auto form = std::make_shared<HoldingForm>(*link.sim);
        ScopedUnlockForm installed(form);

        restore_layout(*keyboard, file);

        // A layout file covers more than macros, so only the buffer requests are checked here, not
        // the total count.
        EXPECT_TRUE(buffer_requests(*link.sim).empty()) << protocol;
        EXPECT_EQ(form->runs, 0) << protocol;
        EXPECT_EQ(link.sim->state().macro_buffer.left(content.size()).toHex(), content.toHex()) << protocol;
        EXPECT_EQ(save_layout(*keyboard), file) << protocol;
        // The pair c3 a9 is valid UTF-8 and stays as it is. The lone byte e9 is not, so it is
        // saved as U+EFE9, which is 0xEF00 plus the byte, and the restore can turn it back.
        EXPECT_EQ(keyboard->save_macro().at(0).at(0), json::array({"text", "\u00e9\uefe9"})) << protocol;
    }
}

struct AwkwardBytes {
    // Becomes part of the test name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    // Must not contain a zero byte, which would end the macro early and shift the ones after it.
    const char* hex;
    // Bytes 01-03 are action codes in the old format, so only the new one
    // can hold them as text.
    bool old_format_too;
};

// A parameter pairs one row with one protocol version, so the same bytes run as separate tests for
// the two formats.
class KeyboardMacroBytes : public testing::TestWithParam<std::tuple<AwkwardBytes, uint32_t>> {};

// Whatever another program left in the buffer comes back byte for byte
// through a layout file, written onto a keyboard that held none of it.
TEST_P(KeyboardMacroBytes, SurviveReadFileAndWriteUnchanged)
{
    const auto& [row, protocol] = GetParam();
    const QByteArray macro = QByteArray::fromHex(row.hex);
    // The neighbours x and y reveal a misplaced macro end, since they would move to another slot.
    // The explicit length 2 is needed because the constructor would otherwise stop at the zero
    // byte.
    const QByteArray content = QByteArray("x\0", 2) + macro + '\0' + QByteArray("y\0", 2);
    SimConnection source(macro_keyboard(3, 64, content, protocol));
    const QByteArray file = save_layout(*source.open());

    SimConnection target(macro_keyboard(3, 64, {}, protocol));
    const auto keyboard = target.open();
    restore_layout(*keyboard, file);

    EXPECT_EQ(target.sim->state().macro_buffer.left(content.size()).toHex(), content.toHex());
    EXPECT_EQ(keyboard->macros().macro().toHex(), content.toHex());
    // Read back, the keyboard gives the same file.
    SimConnection again(macro_keyboard(3, 64, target.sim->state().macro_buffer, protocol));
    EXPECT_EQ(save_layout(*again.open()), file);
}

// Every row in the new format (extension 6), the rows without action codes
// of the old one in the old format as well (extension 1).
std::vector<std::tuple<AwkwardBytes, uint32_t>> awkward_cases()
{
    // The rows aim at places where a text conversion loses bytes. Decoders may strip a byte order
    // mark (ef bb bf). Invalid UTF-8 includes eda080, half of a surrogate pair, c0af, an overlong
    // form, and f4908080, which would be U+110000, one past the last code point. The row eebe80
    // eebfbf is valid text, U+EF80 and U+EFFF, from the range that also stands for raw bytes, so
    // the two uses must not be mixed up.
    const std::vector<AwkwardBytes> rows = {AwkwardBytes{"bom_inside", "41efbbbf42", true},
                                            AwkwardBytes{"bom_first", "efbbbf41", true},
                                            AwkwardBytes{"bom_last", "41efbbbf", true},
                                            AwkwardBytes{"bom_alone_twice", "efbbbfefbbbf", true},
                                            AwkwardBytes{"byte_ff", "41ff42", true},
                                            AwkwardBytes{"lone_lead", "41c3", true},
                                            AwkwardBytes{"lone_continuation", "8041", true},
                                            AwkwardBytes{"surrogate_half", "eda080", true},
                                            AwkwardBytes{"overlong_slash", "c0af", true},
                                            AwkwardBytes{"beyond_unicode", "f4908080", true},
                                            AwkwardBytes{"noncharacters", "efbfbeefbfbf", true},
                                            AwkwardBytes{"raw_byte_block", "eebe80eebfbf", true},
                                            AwkwardBytes{"astral", "f09f9880", true},
                                            AwkwardBytes{"controls", "0405090a0d1b1f7f", true},
                                            AwkwardBytes{"codes_2_and_3_as_text", "0203", false},
                                            AwkwardBytes{"json_specials", "225c2f", true},
                                            AwkwardBytes{"tap_between_bom", "efbbbf010104efbbbf", false}};
    // All 17 rows run with protocol 6 and 15 of them also with protocol 1, which makes 32 cases.
    std::vector<std::tuple<AwkwardBytes, uint32_t>> cases;
    for (const AwkwardBytes& row : rows) {
        cases.emplace_back(row, 6u);
        if (row.old_format_too)
            cases.emplace_back(row, 1u);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardMacroBytes, testing::ValuesIn(awkward_cases()),
                         [](const testing::TestParamInfo<std::tuple<AwkwardBytes, uint32_t>>& info) {
                             // Gives names such as bom_inside_protocol6. The protocol suffix keeps
                             // the two uses of a row apart, since test names must not repeat.
                             return std::string(std::get<0>(info.param).name) + "_protocol" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(KeyboardMacro, RestoringChangedMacrosOnALockedKeyboardUnlocksFirst)
{
    SimConnection link(locked(macro_keyboard(2, 64)));
    const auto keyboard = link.open();
    link.sim->clear_request_log();
    auto form = std::make_shared<HoldingForm>(*link.sim);
    ScopedUnlockForm installed(form);

    keyboard->restore_macros(json::parse(R"([[["down","KC_LSHIFT"],["tap","KC_A"],["up","KC_LSHIFT"]],
                                              [["delay",1000],["text","ok"],["wait",5]]])"));

    const std::vector<sim::SimRequest> log = link.sim->request_log();
    // A fatal check, because front() on an empty vector would be undefined behaviour.
    ASSERT_FALSE(log.empty());
    // With the status query as the first request, no macro byte can have gone out before the lock
    // was looked at.
    EXPECT_EQ(static_cast<uint8_t>(log.front().report[1]), CMD_VIA_KELO_PREFIX);
    EXPECT_EQ(static_cast<uint8_t>(log.front().report[2]), CMD_KELO_GET_UNLOCK_STATUS);
    EXPECT_EQ(form->runs, 1);
    EXPECT_TRUE(link.sim->state().unlocked);
    // Shift down (0xE1), tap A, shift up; then a delay of 1000 ms and "ok"; the unknown "wait" is skipped.
    const QByteArray expected = QByteArray::fromHex("0102e1"
                                                    "010104"
                                                    "0103e1"
                                                    "00"
                                                    "0104ec04"
                                                    "6f6b"
                                                    "00");
    // All 17 bytes fit into one piece of at most 28. In the delay, ec 04 stands for (236 - 1) + (4
    // - 1) * 255 = 1000; the added ones keep both bytes from being zero, which would end the
    // macro.
    EXPECT_EQ(buffer_requests(*link.sim), (std::vector<BufferRequest>{{SET, 0, static_cast<int>(expected.size())}}));
    EXPECT_EQ(link.sim->state().macro_buffer.left(expected.size()), expected);
    EXPECT_EQ(keyboard->macros().macro(), expected);
}

TEST(KeyboardMacro, RestoreFitsTheFileToTheKeyboard)
{
    struct Case {
        const char* what;
        const char* macros;
        int count;
        int size;
        // Expected bytes of the held copy and of the start of the simulator's buffer.
        QByteArray image;
    };
    // In the third case the full image would be abcdef and two zero bytes, 8 in all. Cut to 5 it
    // has no macro end left, and the held copy is not padded as it is after a reload.
    const Case cases[] = {
        {"missing macros are empty", R"([[["text","a"]]])", 3, 64, QByteArray("a\0\0\0", 4)},
        {"extra macros are dropped", R"([[["text","a"]],[["text","b"]],[["text","c"]]])", 2, 64,
         QByteArray("a\0b\0", 4)},
        {"image cut to the buffer size", R"([[["text","abcdef"]],[]])", 2, 5, QByteArray("abcde")},
        {"non-list macro counts as empty", R"([7, [["text","b"]]])", 2, 64, QByteArray("\0b\0", 3)},
    };
    for (const Case& c : cases) {
        // The z filling differs from each expected byte, so the zero bytes of an image also have
        // to be written for the case to pass.
        SimConnection link(macro_keyboard(c.count, c.size, QByteArray(c.size, 'z')));
        const auto keyboard = link.open();
        keyboard->restore_macros(json::parse(c.macros));
        EXPECT_EQ(keyboard->macros().macro(), c.image) << c.what;
        EXPECT_EQ(link.sim->state().macro_buffer.left(c.image.size()), c.image) << c.what;
    }
}

TEST(KeyboardMacro, RestoreOfSomethingElseThanAListDoesNothing)
{
    SimConnection link(macro_keyboard(2, 64, "ab"));
    const auto keyboard = link.open();
    link.sim->clear_request_log();
    // An object, null, a string and a number are ignored as a whole. This differs from a wrong
    // entry inside a list, which counts as an empty macro and is written.
    for (const char* value : {R"({"0": []})", "null", R"("macros")", "5"})
        keyboard->restore_macros(json::parse(value));
    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(keyboard->macros().macro(), QByteArray("ab\0\0", 4));
}

TEST(KeyboardMacro, FormatFollowsTheExtensionProtocol)
{
    // Protocol 1: no prefix byte, and delays cannot be stored.
    SimConnection link(macro_keyboard(1, 64, QByteArray::fromHex("01040105"), 1));
    const auto keyboard = link.open();
    // In this format the action code is directly followed by the key code, so 01 04 01 05 is two
    // taps. Saving joins neighbouring taps into one action.
    EXPECT_EQ(keyboard->save_macro(), json::parse(R"([[["tap","KC_A","KC_B"]]])"));

    keyboard->restore_macros(json::parse(R"([[["down","KC_C"]]])"));
    // 02 is the code for down and 06 is KC_C, followed by the macro's end.
    EXPECT_EQ(link.sim->state().macro_buffer.left(3), QByteArray::fromHex("020600"));

    link.sim->clear_request_log();
    try {
        keyboard->restore_macros(json::parse(R"([[["delay",10]]])"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "ActionDelay can only be used with kelo_protocol>=2");
    }
    // The delay is rejected before any request, so the macro written above stays on the device.
    EXPECT_EQ(link.sim->request_count(), 0u);
}

TEST(KeyboardMacro, ReloadMacrosReadsEverythingAgain)
{
    SimConnection link(macro_keyboard(2, 64, "ab"));
    const auto keyboard = link.open();
    // Changes the device behind the keyboard object's back; its count, size and bytes stay
    // outdated until the reload.
    link.sim->state().macro_count = 3;
    link.sim->state().macro_buffer = QByteArray("x\0y\0z\0", 6) + QByteArray(26, '\0');

    keyboard->reload_macros();

    EXPECT_EQ(keyboard->macros().macro_count(), 3);
    // The size follows the 6 + 26 = 32 bytes now on the device, not the 64 it was opened with.
    EXPECT_EQ(keyboard->macros().macro_memory(), 32);
    EXPECT_EQ(keyboard->macros().macro(), QByteArray("x\0y\0z\0", 6));
}

} // namespace
} // namespace kelo
