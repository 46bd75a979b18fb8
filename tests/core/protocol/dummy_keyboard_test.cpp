/*
 * Runs the offline keyboard, which opens from a definition with no device behind it, and the link
 * that answers its requests from memory. Opening loads the keyboard's copy of keymap, macros and
 * options from the link's answers; later edits change that copy, and lighting writes are also
 * remembered by the link. Reloading the keymap therefore brings back empty keys, so an edited
 * layout has to be saved from the copy. A request the link has no answer for raises an Error,
 * which the tests use to tell that an operation tried to reach a device.
 */
#include "core/devices/kelo_device.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/protocol/protocol_layout_file.h"
#include "core/protocol/unlocker.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;

Json small_definition()
{
    // Parsed anew at each call, so a test may change its definition without touching another's.
    return Json::parse(test::read_data("definition/small.json").toStdString());
}

TEST(DummyKeyboard, OpensWithItsFixedValues)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());

    EXPECT_EQ(keyboard.via_protocol(), -1);
    EXPECT_EQ(keyboard.kelo_protocol(), -1);
    EXPECT_FALSE(keyboard.keyboard_id().has_value());
    EXPECT_TRUE(keyboard.sideload());
    EXPECT_EQ(keyboard.layers(), 4);
    EXPECT_EQ(keyboard.macros().macro_count(), 16);
    EXPECT_EQ(keyboard.macros().macro_memory(), 900);
    // Sixteen zero bytes are sixteen empty macros, each only its end.
    EXPECT_EQ(keyboard.macros().macro(), QByteArray(16, '\0'));
    EXPECT_EQ(keyboard.layout_options(), 0);
    EXPECT_EQ(keyboard.tap_dance().count(), 0);
    EXPECT_EQ(keyboard.combos().count(), 0);
    EXPECT_EQ(keyboard.key_overrides().count(), 0);

    // The size checks below multiply by these counts and would hold for empty maps too, so both
    // lists must first be shown to have entries.
    ASSERT_FALSE(keyboard.rowcol().empty());
    EXPECT_EQ(keyboard.layout().size(), 4 * keyboard.rowcol().size());
    ASSERT_FALSE(keyboard.encoderpos().empty());
    // Each encoder has two entries on each of the four layers, one for each direction.
    EXPECT_EQ(keyboard.encoder_layout().size(), 4 * 2 * keyboard.encoderpos().size());
    for (const auto& [position, code] : keyboard.layout()) {
        EXPECT_EQ(code, "KC_NO");
    }
    for (const auto& [position, code] : keyboard.encoder_layout()) {
        EXPECT_EQ(code, "KC_NO");
    }

    EXPECT_EQ(keyboard.get_uid(), QByteArray(8, '\0'));
    // Status 1 with nothing in progress and no unlock keys: the keyboard counts as unlocked from
    // the start, so unlock_start() and lock() only have to return without an error.
    EXPECT_EQ(keyboard.get_unlock_status(), 1);
    EXPECT_EQ(keyboard.get_unlock_in_progress(), 0);
    EXPECT_TRUE(keyboard.get_unlock_keys().empty());
    EXPECT_TRUE(keyboard.unlock_poll().isEmpty());
    keyboard.unlock_start();
    keyboard.lock();
    EXPECT_FALSE(keyboard.matrix_poll().has_value());
}

TEST(DummyKeyboard, WritesChangeOnlyTheCopy)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());
    // A named object, so it lasts until the test ends; an unnamed temporary would be gone before
    // the first write.
    ScopedUnlockForm none(nullptr);

    // Keys are addressed by layer, row and column; encoders, below, by layer, encoder and
    // direction.
    keyboard.set_key(2, 1, 0, "RESET");
    keyboard.set_encoder(3, 0, 1, "KC_MUTE");
    keyboard.set_layout_options(7);

    EXPECT_EQ(keyboard.layout().at({2, 1, 0}), "RESET");
    EXPECT_EQ(keyboard.encoder_layout().at({3, 0, 1}), "KC_MUTE");
    EXPECT_EQ(keyboard.layout_options(), 7);
    // The keyboard already reports status 1, and unlocking it gives that 1 back.
    EXPECT_EQ(Unlocker::unlock(keyboard), 1);
}

// The copy is all the offline keyboard holds: a save reads nothing again,
// which would find the empty answers of a keyboard just opened.
TEST(DummyKeyboard, SavingTheCurrentLayoutKeepsWhatWasEdited)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());
    keyboard.set_key(2, 1, 0, "KC_Z");
    keyboard.set_encoder(3, 0, 1, "KC_MUTE");
    keyboard.restore_macros(Json::parse(R"([[["text","hi"]]])"));

    // The edits above must come first: they exist only in the copy, so their presence in the file
    // shows that saving did not load the keymap or the macros again.
    const Json file = Json::parse(save_current_layout(keyboard).toStdString());

    // The file nests the keys as layer, row, column, in the order of set_key()'s arguments.
    EXPECT_EQ(file["layout"][2][1][0], "KC_Z");
    EXPECT_EQ(file["encoder_layout"][3][0][1], "KC_MUTE");
    EXPECT_EQ(file["macro"][0], Json::parse(R"([["text","hi"]])"));
    EXPECT_EQ(keyboard.layout().at({2, 1, 0}), "KC_Z");
}

TEST(DummyKeyboard, MacrosLiveInMemoryInFormatOne)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());
    ScopedUnlockForm none(nullptr);

    // kelo_protocol -1 selects format 1: no prefix byte before a key code.
    keyboard.restore_macros(Json::parse(R"([[["tap","KC_A"]],[["text","hi"]]])"));
    // The tap takes 01 04 and its end, "hi" its two letters and its end, and fourteen more zeros
    // end the other macros, 20 bytes in all. The length 6 is given because the literal holds a
    // zero byte, at which it would otherwise be cut.
    EXPECT_EQ(keyboard.macros().macro(), QByteArray("\x01\x04\0hi\0", 6) + QByteArray(14, '\0'));
    EXPECT_EQ(keyboard.save_macro().at(1), Json::parse(R"([["text","hi"]])"));

    // Exactly the memory size is accepted, one byte more is not. set_macro() takes the buffer as
    // it is, even one without a single macro end.
    keyboard.set_macro(QByteArray(900, 'a'));
    EXPECT_EQ(keyboard.macros().macro(), QByteArray(900, 'a'));
    try {
        keyboard.set_macro(QByteArray(901, 'a'));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the macro is too big: got 901 max 900");
    }
    // The size is checked before anything is stored, so the refused buffer leaves the previous one
    // in place.
    EXPECT_EQ(keyboard.macros().macro(), QByteArray(900, 'a'));
}

// The offline keyboard's macros have no delays (format one): a layout file whose macros hold some is taken without
// them, everything else as the file has it, and the notices say what was left out.
TEST(DummyKeyboard, ALayoutFileWithMacroDelaysIsTakenWithoutThem)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());
    ScopedUnlockForm none(nullptr);
    const Json document = Json::parse(R"({"layout":[[["KC_B"]]],"encoder_layout":[],"layout_options":-1,
        "macro":[[["text","a"],["delay",10],["tap","KC_C"],["delay",20]],[["text","b"]]]})");

    // The notices are worked out from the document before it is restored. They count the delays of
    // each macro: 10 and 20 in macro 0 make the two reported here.
    const QStringList notices = layout_restore_notices(keyboard, document);
    EXPECT_TRUE(
        notices.contains(QStringLiteral("macro[0]: 2 delays left out: this keyboard's macros cannot hold delays")))
        << notices.join(QLatin1Char('\n')).toStdString();
    restore_layout_document(keyboard, document);
    EXPECT_EQ(keyboard.layout().at({0, 0, 0}), "KC_B");
    // Taking the delays out leaves the other actions in their order, and the second macro keeps
    // its place.
    EXPECT_EQ(keyboard.save_macro().at(0), Json::parse(R"([["text","a"],["tap","KC_C"]])"));
    EXPECT_EQ(keyboard.save_macro().at(1), Json::parse(R"([["text","b"]])"));
}

TEST(DummyKeyboard, WithoutLayoutLabelsTheOptionsStayAbsent)
{
    DummyKeyboard keyboard;
    keyboard.reload(test::grid_definition(1, 2, {{0, 0}, {0, 1}}));

    // Without labels there are no options to choose, and -1 marks that. The small definition,
    // which has them, starts at 0 instead.
    EXPECT_EQ(keyboard.layout_options(), -1);
    // The write is ignored without an error, so a caller need not ask first whether the definition
    // has options.
    keyboard.set_layout_options(3);
    EXPECT_EQ(keyboard.layout_options(), -1);
}

TEST(DummyKeyboard, AnyExchangeNotReplacedFailsLoudly)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());

    try {
        keyboard.send(QByteArray(1, '\x01'));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "usb_send - should not be called!");
    }
}

// Every operation the offline keyboard answers itself, and every one that only changes its copy. Any of them reaching
// the send function would raise "usb_send - should not be called!" and end in an error box.
struct OfflineOperation {
    // Shown as the trace of a failed check, to tell which row of the table it belongs to.
    const char* name;
    // Put into the definition before the keyboard opens, because the lighting kind decides which
    // lighting values are loaded.
    const char* lighting;
    // The step under test; where an operation returns a value, it is checked in here.
    std::function<void(DummyKeyboard&)> run;
    // Looks at the keyboard after run() has returned without an Error. It gets the keyboard as
    // const, so it can only read the copy.
    std::function<void(const DummyKeyboard&)> check;
};

TEST(DummyKeyboard, EveryOperationWorksWithoutADevice)
{
    // For operations whose result is checked in run(), or that only have to finish without an
    // Error.
    const auto nothing = [](const DummyKeyboard&) {};
    const OfflineOperation operations[] = {
        {"reload_via_protocol", "none", [](DummyKeyboard& k) { k.reload_via_protocol(); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.via_protocol(), -1); }},
        {"reload_layers", "none", [](DummyKeyboard& k) { k.reload_layers(); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.layers(), 4); }},
        {"reload_keymap", "none",
         [](DummyKeyboard& k) {
             // The edit gives the reload something to lose: it reads the link's keymap, which
             // stays empty, and KC_A turns back into KC_NO.
             k.set_key(1, 0, 0, "KC_A");
             k.reload_keymap();
         },
         [](const DummyKeyboard& k) {
             EXPECT_EQ(k.layout().at({1, 0, 0}), "KC_NO");
         }},
        {"reload_macros_early", "none", [](DummyKeyboard& k) { k.reload_macros_early(); },
         [](const DummyKeyboard& k) {
             // The early part deals with the count and the memory size, the late part with the
             // buffer itself; the row for reload_macros runs both together.
             EXPECT_EQ(k.macros().macro_count(), 16);
             EXPECT_EQ(k.macros().macro_memory(), 900);
         }},
        {"reload_macros_late", "none", [](DummyKeyboard& k) { k.reload_macros_late(); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.macros().macro(), QByteArray(16, '\0')); }},
        {"reload_macros", "none", [](DummyKeyboard& k) { k.reload_macros(); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.macros().macro(), QByteArray(16, '\0')); }},
        {"reload_persistent_rgb", "kelorgb", [](DummyKeyboard& k) { k.reload_persistent_rgb(); },
         [](const DummyKeyboard& k) {
             // The link lists only the effects 1 to 3; effect 0 is in the set without being
             // listed.
             EXPECT_EQ(k.lighting().rgb_supported_effects(), (std::set<int>{0, 1, 2, 3}));
         }},
        {"reload_rgb", "qmk_backlight_rgblight", [](DummyKeyboard& k) { k.reload_rgb(); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().backlight_brightness(), 42); }},
        {"set_key", "none", [](DummyKeyboard& k) { k.set_key(0, 0, 1, "RESET"); },
         [](const DummyKeyboard& k) {
             EXPECT_EQ(k.layout().at({0, 0, 1}), "RESET");
         }},
        {"set_encoder", "none", [](DummyKeyboard& k) { k.set_encoder(2, 0, 0, "KC_VOLU"); },
         [](const DummyKeyboard& k) {
             EXPECT_EQ(k.encoder_layout().at({2, 0, 0}), "KC_VOLU");
         }},
        {"set_layout_options", "none", [](DummyKeyboard& k) { k.set_layout_options(1); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.layout_options(), 1); }},
        {"set_macro", "none", [](DummyKeyboard& k) { k.set_macro(QByteArray("hi\0", 3)); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.macros().macro(), QByteArray("hi\0", 3)); }},
        {"reset", "none", [](DummyKeyboard& k) { reset(k); },
         [](const DummyKeyboard& k) {
             EXPECT_EQ(k.layout().at({0, 0, 0}), "KC_NO");
         }},
        {"get_uid", "none", [](DummyKeyboard& k) { EXPECT_EQ(k.get_uid(), QByteArray(8, '\0')); }, nothing},
        {"get_unlock_status", "none", [](DummyKeyboard& k) { EXPECT_EQ(k.get_unlock_status(), 1); }, nothing},
        {"get_unlock_in_progress", "none", [](DummyKeyboard& k) { EXPECT_EQ(k.get_unlock_in_progress(), 0); }, nothing},
        {"get_unlock_keys", "none", [](DummyKeyboard& k) { EXPECT_TRUE(k.get_unlock_keys().empty()); }, nothing},
        {"unlock_start", "none", [](DummyKeyboard& k) { k.unlock_start(); }, nothing},
        {"unlock_poll", "none", [](DummyKeyboard& k) { EXPECT_TRUE(k.unlock_poll().isEmpty()); }, nothing},
        {"lock", "none", [](DummyKeyboard& k) { k.lock(); }, nothing},
        {"set_qmk_rgblight_brightness", "qmk_rgblight", [](DummyKeyboard& k) { k.set_qmk_rgblight_brightness(9); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().underglow_brightness(), 9); }},
        {"set_qmk_rgblight_effect", "qmk_rgblight", [](DummyKeyboard& k) { k.set_qmk_rgblight_effect(3); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().underglow_effect(), 3); }},
        {"set_qmk_rgblight_effect_speed", "qmk_rgblight", [](DummyKeyboard& k) { k.set_qmk_rgblight_effect_speed(4); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().underglow_effect_speed(), 4); }},
        {"set_qmk_rgblight_color", "qmk_rgblight", [](DummyKeyboard& k) { k.set_qmk_rgblight_color(1, 2, 3); },
         [](const DummyKeyboard& k) {
             // The third argument is the brightness and the first two are the colour, so a single
             // call changes both values.
             EXPECT_EQ(k.lighting().underglow_brightness(), 3);
             EXPECT_EQ(k.lighting().underglow_color(), (std::pair{1, 2}));
         }},
        {"set_qmk_backlight_brightness", "qmk_backlight", [](DummyKeyboard& k) { k.set_qmk_backlight_brightness(7); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().backlight_brightness(), 7); }},
        {"set_qmk_backlight_effect", "qmk_backlight", [](DummyKeyboard& k) { k.set_qmk_backlight_effect(1); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().backlight_effect(), 1); }},
        {"save_rgb", "qmk_backlight_rgblight", [](DummyKeyboard& k) { k.save_rgb(); }, nothing},
        {"set_kelorgb_mode", "kelorgb", [](DummyKeyboard& k) { k.set_kelorgb_mode(3); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().rgb_mode(), 3); }},
        {"set_kelorgb_speed", "kelorgb", [](DummyKeyboard& k) { k.set_kelorgb_speed(11); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.lighting().rgb_speed(), 11); }},
        {"set_kelorgb_brightness", "kelorgb", [](DummyKeyboard& k) { k.set_kelorgb_brightness(40); },
         [](const DummyKeyboard& k) {
             // Only the last of the three changes; 16 and 32 are the colour the keyboard was
             // opened with.
             EXPECT_EQ(k.lighting().rgb_hsv(), (std::tuple{16, 32, 40}));
         }},
        {"set_kelorgb_color", "kelorgb", [](DummyKeyboard& k) { k.set_kelorgb_color(5, 6, 7); },
         [](const DummyKeyboard& k) {
             // Here all three are replaced, brightness included, unlike in the row above.
             EXPECT_EQ(k.lighting().rgb_hsv(), (std::tuple{5, 6, 7}));
         }},
        {"qmk_settings_set", "none", [](DummyKeyboard& k) { EXPECT_EQ(k.qmk_settings_set(7, 300), 0); },
         [](const DummyKeyboard& k) { EXPECT_EQ(k.qmk_settings().settings().at(7), 300); }},
        {"qmk_settings_reset", "none", [](DummyKeyboard& k) { k.qmk_settings_reset(); }, nothing},
        {"restore_layout", "none",
         [](DummyKeyboard& k) {
             // The file names one key, one macro and a tap dance, although this keyboard has no
             // tap dances; the entry without a place must not make the restore fail.
             restore_layout(k, R"({"layout":[[["KC_B"]]],"encoder_layout":[],"layout_options":-1,)"
                               R"("macro":[[["text","x"]]],"tap_dance":[["KC_A","KC_B","KC_C","KC_D",200]]})");
         },
         [](const DummyKeyboard& k) {
             EXPECT_EQ(k.layout().at({0, 0, 0}), "KC_B");
             // Only the start is compared, since the ends of the macros follow the text.
             EXPECT_TRUE(k.macros().macro().startsWith("x"));
         }},
    };
    ScopedUnlockForm none(nullptr);
    for (const OfflineOperation& op : operations) {
        SCOPED_TRACE(op.name);
        // Each row gets its own definition and its own keyboard, so no edit or lighting kind
        // carries over to the next row.
        Json definition = small_definition();
        definition["lighting"] = op.lighting;
        DummyKeyboard keyboard;
        keyboard.reload(definition);
        try {
            op.run(keyboard);
        } catch (const Error& e) {
            // The failure is recorded and the loop goes on, so one run names every operation that
            // fails. The check is skipped, as the keyboard may be half changed.
            ADD_FAILURE() << e.what();
            continue;
        }
        op.check(keyboard);
    }
}

TEST(DummyKeyboard, AnUnusableDefinitionFailsWhileOpening)
{
    DummyKeyboard keyboard;
    // The error comes out of reload() itself, so a caller learns of a bad definition before it
    // uses the keyboard.
    EXPECT_THROW(keyboard.reload(Json{{"name", "no matrix"}}), Error);
}

TEST(OfflineLink, AnswersFromMemoryWhatTheOfflineKeyboardIsAsked)
{
    OfflineLink link;
    EXPECT_TRUE(link.offline());
    EXPECT_EQ(link.via_protocol(), -1);
    EXPECT_EQ(link.kelo_protocol(), -1);

    // Byte 0 of these replies is left to the command, so the answers start at byte 1; the buffer
    // size takes two bytes, high byte first.
    EXPECT_EQ(Reply(link.send(Request{CMD_VIA_GET_LAYER_COUNT})).u8(1), DUMMY_LAYERS);
    EXPECT_EQ(Reply(link.send(Request{CMD_VIA_MACRO_GET_COUNT})).u8(1), DUMMY_MACRO_COUNT);
    EXPECT_EQ(Reply(link.send(Request{CMD_VIA_MACRO_GET_BUFFER_SIZE})).u16_be(1), DUMMY_MACRO_MEMORY);

    // A lighting value reads its starting value, then whatever was written
    // last; values of other systems and channels stay as they were.
    const Request underglow{CMD_VIA_LIGHTING_GET_VALUE, QMK_RGBLIGHT_BRIGHTNESS};
    // This older request has the command and the value's id in front, so the value is at byte 2.
    // The requests with a channel have one byte more in front, and their values start at byte 3.
    EXPECT_EQ(Reply(link.send(underglow)).u8(2), 128);
    link.send(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_BRIGHTNESS, 7});
    EXPECT_EQ(Reply(link.send(underglow)).u8(2), 7);
    link.send(Request{CMD_VIA_LIGHTING_SET_VALUE, VIA_CHANNEL_RGB_MATRIX, VIA_QMK_COLOR, 11, 12});
    const Reply color(link.send(Request{CMD_VIA_LIGHTING_GET_VALUE, VIA_CHANNEL_RGB_MATRIX, VIA_QMK_COLOR}));
    EXPECT_EQ(std::pair(color.u8(3), color.u8(4)), (std::pair<uint8_t, uint8_t>(11, 12)));
    // Writing the colour of this channel left its brightness at the starting value, so each value
    // is remembered under channel and id together.
    EXPECT_EQ(Reply(link.send(Request{CMD_VIA_LIGHTING_GET_VALUE, VIA_CHANNEL_RGB_MATRIX, VIA_QMK_BRIGHTNESS})).u8(3),
              96);
    EXPECT_EQ(Reply(link.send(underglow)).u8(2), 7);

    // The KeloRGB effects are listed after the id asked for, then the end.
    const Reply all(link.send(Request{CMD_VIA_LIGHTING_GET_VALUE, KELORGB_GET_SUPPORTED}.u16_le(0)));
    // Ids are two bytes each, low byte first, from byte 2 on. After the effects 1, 2 and 3 the end
    // mark stands at byte 8 and still at byte 30, so a reader meets it in whichever slot it looks
    // next.
    EXPECT_EQ((std::vector<int>{all.u16_le(2), all.u16_le(4), all.u16_le(6), all.u16_le(8), all.u16_le(30)}),
              (std::vector<int>{1, 2, 3, KELORGB_END_OF_EFFECTS, KELORGB_END_OF_EFFECTS}));
    // Asking from id 2 gives only 3 and then the end. A long list can thus be read in pieces by
    // asking again with the last id received.
    const Reply rest(link.send(Request{CMD_VIA_LIGHTING_GET_VALUE, KELORGB_GET_SUPPORTED}.u16_le(2)));
    EXPECT_EQ(std::pair(rest.u16_le(2), rest.u16_le(4)), (std::pair<uint16_t, uint16_t>(3, KELORGB_END_OF_EFFECTS)));

    // Keymap writes are taken, and the keymap still reads as the keyboard
    // was opened: empty.
    link.send(Request{CMD_VIA_SET_KEYCODE, 0, 0, 0}.u16_be(0x04));
    // The reply repeats the command, the two-byte offset and the size, 4 bytes in all, and the 28
    // bytes of keymap follow. They include the key just written as 0x0004.
    EXPECT_EQ(Reply(link.send(Request{CMD_VIA_KEYMAP_GET_BUFFER}.u16_be(0).u8(28))).bytes(4, 28), QByteArray(28, '\0'));
}

TEST(OfflineLink, RefusesWhatOnlyAKeyboardWithAVersionOrADeviceIsAsked)
{
    const QByteArray requests[] = {
        Request{CMD_VIA_GET_PROTOCOL_VERSION},
        Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_SIZE},
        Request{CMD_VIA_KELO_PREFIX, CMD_KELO_UNLOCK_START},
        Request{CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES},
        Request{CMD_VIA_GET_KEYBOARD_VALUE, VIA_SWITCH_MATRIX_STATE},
        Request{CMD_VIA_LIGHTING_GET_VALUE, 0x7F},
    };
    // One link serves all the requests, so a refusal must not keep it from answering the next.
    OfflineLink link;
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.toHex(' ').toStdString());
        try {
            link.send(request);
            // ADD_FAILURE lets the loop go on to the remaining requests, where FAIL would leave
            // the test.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "usb_send - should not be called!");
        }
    }
}

// A part needs nothing of a keyboard but its link.
TEST(OfflineLink, AFeaturePartWorksOnTheLinkAlone)
{
    // Declared before the two parts that are built on it, so it is destroyed after them and
    // outlives their use of it.
    OfflineLink link;
    ProtocolMacro macros(link);
    ProtocolLighting lighting(link);

    macros.reload_macros();
    // Must come before reload_rgb(), which takes no definition and goes by the lighting kind read
    // here.
    lighting.reload_persistent_rgb(Json{{"lighting", "qmk_rgblight"}});
    lighting.set_qmk_rgblight_effect(9);
    // Reads the values back from the link: the effect returns as the 9 just written, and the
    // brightness, never written, as its starting 128.
    lighting.reload_rgb();

    EXPECT_EQ(macros.macro_count(), DUMMY_MACRO_COUNT);
    EXPECT_EQ(macros.macro(), QByteArray(DUMMY_MACRO_COUNT, '\0'));
    EXPECT_TRUE(lighting.lighting_qmk_rgblight());
    EXPECT_EQ(lighting.underglow_effect(), 9);
    EXPECT_EQ(lighting.underglow_brightness(), 128);
}

TEST(DummyKeyboardEntry, SelectingItAgainStartsFromEmptyKeysAgain)
{
    KeloDummyKeyboard entry;
    entry.open(small_definition());
    // An ASSERT, because the lines after it use the pointer.
    ASSERT_NE(entry.keyboard(), nullptr);
    ASSERT_TRUE(entry.keyboard()->link().offline());
    entry.keyboard()->set_key(0, 0, 0, "KC_A");

    // Opening again does not keep the keyboard opened before: the key set above is KC_NO once
    // more, although the entry is the same object.
    entry.open(small_definition());

    EXPECT_EQ(entry.keyboard()->layout().at({0, 0, 0}), "KC_NO");
}

} // namespace
} // namespace kelo
