/*
 * Talks to a SimKeyboard in whole messages about its lighting and checks both the reply bytes and
 * the stored SimLighting. Command 0x08 reads a value, 0x07 writes it and 0x09 saves; an unhandled
 * request comes back with 0xFF in place of its command byte. The tests choose the lighting systems
 * through options_with and send requests through ask, which frames and pads them. The last suite
 * leaves the lighting option unset and checks what the keyboard takes from its definition instead.
 * Tests share no keyboard, so they can run in any order.
 */
#include "core/hid/transport.h"
#include "sim/sim_keyboard.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelo::sim {
namespace {

using test::padded;

// Zero padding lets a test list only the leading bytes. On the expected side it also demands that
// the rest of the reply is zero.
QByteArray message(const std::vector<int>& values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return padded(out, MSG_LEN);
}

// The reply to one request, without the report id.
QByteArray ask(SimKeyboard& keyboard, const std::vector<int>& request)
{
    // The request carries a zero report id in front of its MSG_LEN bytes; the replies compared
    // here have none.
    const std::optional<QByteArray> reply = keyboard.receive(QByteArray(1, '\0') + message(request));
    // This text is shorter than MSG_LEN, so it can't equal an expected message: a missing reply
    // fails the comparison and shows up readably in the output.
    if (!reply)
        return "no reply";
    return *reply;
}

// The byte-sized numbers all differ from each other, so a reply that picks the wrong field can't
// pass by chance.
SimLighting all_systems()
{
    SimLighting lighting;
    lighting.rgblight = true;
    lighting.backlight = true;
    lighting.kelorgb = true;
    lighting.rgblight_brightness = 11;
    lighting.rgblight_effect = 12;
    lighting.rgblight_effect_speed = 13;
    lighting.rgblight_hue = 14;
    lighting.rgblight_saturation = 15;
    lighting.backlight_brightness = 21;
    lighting.backlight_breathing = true;
    // The two bytes differ so that their order shows: the info reply must carry 0x01, then 0x02.
    lighting.kelorgb_version = 0x0201;
    lighting.kelorgb_maximum_brightness = 180;
    // The third id needs both of its bytes, which the ids 3 and 7 would not test. It is also the
    // current mode, so the keyboard starts on a supported effect.
    lighting.kelorgb_effects = {3, 7, 0x0102};
    lighting.kelorgb_mode = 0x0102;
    lighting.kelorgb_speed = 31;
    lighting.kelorgb_hue = 32;
    lighting.kelorgb_saturation = 33;
    lighting.kelorgb_value = 34;
    return lighting;
}

SimOptions options_with(const SimLighting& lighting)
{
    SimOptions options;
    // The definition names no lighting, so the systems under test come from the lighting option
    // alone.
    options.definition = R"({"name":"Pad","matrix":{"rows":1,"cols":2}})";
    options.lighting = lighting;
    return options;
}

// Both lists hold just the leading bytes; the test pads them through message.
struct ReadCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold no spaces or
    // punctuation.
    const char* name;
    std::vector<int> request;
    std::vector<int> reply;
};

class SimLightingReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(SimLightingReadTest, AnswersBehindTheEchoedRequest)
{
    SimKeyboard keyboard(options_with(all_systems()));
    // Compared as spaced hexadecimal text so that a failure prints readable bytes.
    EXPECT_EQ(ask(keyboard, GetParam().request).toHex(' '), message(GetParam().reply).toHex(' '));
}

// KeloRGB numbers are little-endian; the supported list holds fifteen ids,
// the unused places 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Values, SimLightingReadTest,
    testing::Values(
        ReadCase{"RgblightBrightness", {0x08, 0x80}, {0x08, 0x80, 11}},
        ReadCase{"RgblightEffect", {0x08, 0x81}, {0x08, 0x81, 12}},
        ReadCase{"RgblightEffectSpeed", {0x08, 0x82}, {0x08, 0x82, 13}},
        ReadCase{"RgblightColor", {0x08, 0x83}, {0x08, 0x83, 14, 15}},
        ReadCase{"BacklightBrightness", {0x08, 0x09}, {0x08, 0x09, 21}},
        ReadCase{"BacklightEffect", {0x08, 0x0A}, {0x08, 0x0A, 1}},
        ReadCase{"KelorgbInfo", {0x08, 0x40}, {0x08, 0x40, 0x01, 0x02, 180}},
        ReadCase{"KelorgbMode", {0x08, 0x41}, {0x08, 0x41, 0x02, 0x01, 31, 32, 33, 34}},
        ReadCase{"KelorgbSupportedFromTheStart",
                 {0x08, 0x42, 0x00, 0x00},
                 {0x08, 0x42, 3,    0,    7,    0,    0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        ReadCase{"KelorgbSupportedAfterAnId",
                 {0x08, 0x42, 0x03, 0x00},
                 {0x08, 0x42, 7,    0,    0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Unknown value ids, and the set-only number with the wrong command.
        ReadCase{"UnknownValueId", {0x08, 0x84, 0x05}, {0xFF, 0x84, 0x05}},
        ReadCase{"KelorgbInfoCannotBeWritten", {0x07, 0x40, 0x05}, {0xFF, 0x40, 0x05}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(SimLightingTest, ValueIdsOfAMissingSystemAreUnhandled)
{
    SimLighting backlight_only;
    backlight_only.backlight = true;
    SimKeyboard keyboard(options_with(backlight_only));

    // The four rgblight ids, then the three KeloRGB ones; both systems are off here.
    for (int id : {0x80, 0x81, 0x82, 0x83, 0x40, 0x41, 0x42}) {
        // Names the failing id in the output, in decimal: 0x80 appears as 128.
        SCOPED_TRACE(id);
        EXPECT_EQ(ask(keyboard, {0x08, id}), message({0xFF, id}));
        // The 9 must come back too: a refusal changes the first byte and leaves the rest as sent.
        EXPECT_EQ(ask(keyboard, {0x07, id, 9}), message({0xFF, id, 9}));
    }
    // The system that is present still answers. Nothing in this test sets 170; it is the
    // brightness a keyboard starts with.
    EXPECT_EQ(ask(keyboard, {0x08, 0x09}), message({0x08, 0x09, 170}));
}

TEST(SimLightingTest, AFirmwareWithoutLightingLeavesTheCommandsUnhandled)
{
    SimKeyboard keyboard(options_with(SimLighting{}));

    // With no system at all even the save command is refused, and below, a refused save must not
    // be counted.
    EXPECT_EQ(ask(keyboard, {0x09}), message({0xFF}));
    EXPECT_EQ(ask(keyboard, {0x08, 0x09}), message({0xFF, 0x09}));
    EXPECT_EQ(keyboard.state().lighting.saves, 0);
}

TEST(SimLightingTest, SettersChangeWhatIsReadBack)
{
    SimKeyboard keyboard(options_with(all_systems()));

    EXPECT_EQ(ask(keyboard, {0x07, 0x80, 99}), message({0x07, 0x80, 99}));
    ask(keyboard, {0x07, 0x81, 4});
    ask(keyboard, {0x07, 0x82, 77});
    ask(keyboard, {0x07, 0x83, 40, 50});
    ask(keyboard, {0x07, 0x09, 66});
    // Breathing starts switched on in all_systems, so writing 0 is what makes a visible change.
    ask(keyboard, {0x07, 0x0A, 0});
    // The mode comes low byte first, so 0x07, 0x00 is effect 7, which is in the supported list.
    // The value 11 lies under the limit of 180 and is stored uncut.
    ask(keyboard, {0x07, 0x41, 0x07, 0x00, 8, 9, 10, 11});

    const SimLighting& l = keyboard.state().lighting;
    EXPECT_EQ(l.rgblight_brightness, 99);
    EXPECT_EQ(l.rgblight_effect, 4);
    EXPECT_EQ(l.rgblight_effect_speed, 77);
    EXPECT_EQ(l.rgblight_hue, 40);
    EXPECT_EQ(l.rgblight_saturation, 50);
    EXPECT_EQ(l.backlight_brightness, 66);
    EXPECT_FALSE(l.backlight_breathing);
    EXPECT_EQ(l.kelorgb_mode, 7);
    EXPECT_EQ(l.kelorgb_speed, 8);
    EXPECT_EQ(l.kelorgb_hue, 9);
    EXPECT_EQ(l.kelorgb_saturation, 10);
    EXPECT_EQ(l.kelorgb_value, 11);
    // Reading back through the protocol shows that setter and getter agree on the byte layout,
    // which the field checks above can't.
    EXPECT_EQ(ask(keyboard, {0x08, 0x41}), message({0x08, 0x41, 0x07, 0x00, 8, 9, 10, 11}));
}

TEST(SimLightingTest, ChecksWhatItIsToldAsFirmwareDoes)
{
    SimKeyboard keyboard(options_with(all_systems()));

    // Breathing is a flag: any non-zero effect turns it on and reads as 1.
    ask(keyboard, {0x07, 0x0A, 0x37});
    EXPECT_EQ(ask(keyboard, {0x08, 0x0A}), message({0x08, 0x0A, 1}));
    // An rgblight effect the firmware does not have keeps the current one.
    ask(keyboard, {0x07, 0x81, 37});
    EXPECT_EQ(keyboard.state().lighting.rgblight_effect, 12);
    // An unsupported KeloRGB mode is refused while the rest applies, and the
    // value is cut to the brightness limit; mode 0 (off) is always accepted.
    ask(keyboard, {0x07, 0x41, 0x08, 0x00, 1, 2, 3, 250});
    // Mode 0x0008 is not among 3, 7 and 0x0102, so the mode stays 0x0102 and reads as 0x02, 0x01.
    // Speed, hue and saturation become 1, 2 and 3, and 250 is cut to 180.
    EXPECT_EQ(ask(keyboard, {0x08, 0x41}), message({0x08, 0x41, 0x02, 0x01, 1, 2, 3, 180}));
    ask(keyboard, {0x07, 0x41, 0x00, 0x00, 1, 2, 3, 4});
    EXPECT_EQ(keyboard.state().lighting.kelorgb_mode, 0);
}

TEST(SimLightingTest, SaveIsCounted)
{
    SimKeyboard keyboard(options_with(all_systems()));

    EXPECT_EQ(ask(keyboard, {0x09}), message({0x09}));
    ask(keyboard, {0x09});
    EXPECT_EQ(keyboard.state().lighting.saves, 2);
}

TEST(SimLightingTest, SupportedListingSpreadsOverRepliesOfFifteen)
{
    SimLighting lighting = all_systems();
    lighting.kelorgb_effects.clear();
    // Seventeen ids are two more than one reply holds, which forces a second request.
    for (uint16_t id = 1; id <= 17; ++id)
        lighting.kelorgb_effects.insert(id);
    SimKeyboard keyboard(options_with(lighting));

    std::vector<int> first = {0x08, 0x42};
    // Two header bytes and fifteen two-byte ids fill the 32 bytes exactly, so this reply has no
    // unused places.
    for (int id = 1; id <= 15; ++id)
        first.insert(first.end(), {id, 0});
    EXPECT_EQ(ask(keyboard, {0x08, 0x42, 0, 0}), message(first));

    // The cursor is the last id already seen: after 15 the listing goes on with 16 and 17.
    std::vector<int> second = {0x08, 0x42, 16, 0, 17, 0};
    // Filled with 0xFF here because message would pad with zeros, and unused places are 0xFFFF.
    second.resize(MSG_LEN, 0xFF);
    EXPECT_EQ(ask(keyboard, {0x08, 0x42, 15, 0}), message(second));

    // Past the last id, or from 0xFFFF on, nothing is left to list.
    std::vector<int> none = {0x08, 0x42};
    none.resize(MSG_LEN, 0xFF);
    EXPECT_EQ(ask(keyboard, {0x08, 0x42, 17, 0}), message(none));
    EXPECT_EQ(ask(keyboard, {0x08, 0x42, 0xFF, 0xFF}), message(none));
}

TEST(SimLightingTest, ListingFaultRepeatsTheFirstIdsWhateverTheCursor)
{
    SimLighting lighting = all_systems();
    lighting.kelorgb_listing_ignores_cursor = true;
    SimKeyboard keyboard(options_with(lighting));

    // Skips the command and value id and compares the listed ids alone.
    EXPECT_EQ(ask(keyboard, {0x08, 0x42, 0x07, 0x00}).mid(2), ask(keyboard, {0x08, 0x42, 0x00, 0x00}).mid(2));
    // Two equal error replies would pass the check above, so this one looks at the first id
    // itself. A listing that obeyed cursor 7 would begin with 0x0102, low byte 2; the 3 shows that
    // it started over.
    EXPECT_EQ(static_cast<uint8_t>(ask(keyboard, {0x08, 0x42, 0x07, 0x00})[2]), 3);
}

// The three flags are the expected outcome, not input. The definition is raw text and need not be
// valid JSON.
struct DefinitionCase {
    const char* name;
    const char* definition;
    bool rgblight;
    bool backlight;
    bool kelorgb;
};

class SimLightingDefinitionTest : public testing::TestWithParam<DefinitionCase> {};

TEST_P(SimLightingDefinitionTest, SystemsComeFromTheDefinition)
{
    // The lighting option stays untouched so that the keyboard works its systems out from the
    // definition.
    SimOptions options;
    options.definition = GetParam().definition;
    SimKeyboard keyboard(options);

    const SimLighting& l = keyboard.state().lighting;
    EXPECT_EQ(l.rgblight, GetParam().rgblight);
    EXPECT_EQ(l.backlight, GetParam().backlight);
    EXPECT_EQ(l.kelorgb, GetParam().kelorgb);
    // A KeloRGB definition also brings a default list of 44 effects; without that system the list
    // stays empty.
    EXPECT_EQ(l.kelorgb_effects.size(), GetParam().kelorgb ? 44U : 0U);
}

// Only a string with a known name switches systems on. An unknown name, an object, a missing entry
// or text that is not JSON leaves all three off, and the keyboard must still be built.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SimLightingDefinitionTest,
    testing::Values(DefinitionCase{"Rgblight", R"({"lighting":"qmk_rgblight"})", true, false, false},
                    DefinitionCase{"Backlight", R"({"lighting":"qmk_backlight"})", false, true, false},
                    DefinitionCase{"Both", R"({"lighting":"qmk_backlight_rgblight"})", true, true, false},
                    DefinitionCase{"Kelorgb", R"({"lighting":"kelorgb"})", false, false, true},
                    DefinitionCase{"OtherName", R"({"lighting":"none"})", false, false, false},
                    DefinitionCase{"NotAString", R"({"lighting":{"extends":"qmk_rgblight"}})", false, false, false},
                    DefinitionCase{"Absent", R"({"name":"Pad"})", false, false, false},
                    DefinitionCase{"NotJson", "lighting", false, false, false}),
    [](const testing::TestParamInfo<DefinitionCase>& info) { return info.param.name; });

} // namespace
} // namespace kelo::sim
