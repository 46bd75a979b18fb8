#include "core/devices/kelo_device.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;

Json small_definition()
{
    return Json::parse(test::read_data("definition/small.json").toStdString());
}

TEST(DummyKeyboard, OpensWithItsFixedValues)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());

    EXPECT_EQ(keyboard.via_protocol, -1);
    EXPECT_EQ(keyboard.kelo_protocol, -1);
    EXPECT_FALSE(keyboard.keyboard_id.has_value());
    EXPECT_TRUE(keyboard.sideload);
    EXPECT_EQ(keyboard.layers, 4);
    EXPECT_EQ(keyboard.macro_count, 16);
    EXPECT_EQ(keyboard.macro_memory, 900);
    EXPECT_EQ(keyboard.macro, QByteArray(16, '\0'));
    EXPECT_EQ(keyboard.layout_options, 0);
    EXPECT_EQ(keyboard.tap_dance_count, 0);
    EXPECT_EQ(keyboard.combo_count, 0);
    EXPECT_EQ(keyboard.key_override_count, 0);

    ASSERT_FALSE(keyboard.rowcol.empty());
    EXPECT_EQ(keyboard.layout.size(), 4 * keyboard.rowcol.size());
    ASSERT_FALSE(keyboard.encoderpos.empty());
    EXPECT_EQ(keyboard.encoder_layout.size(), 4 * 2 * keyboard.encoderpos.size());
    for (const auto& [position, code] : keyboard.layout) {
        EXPECT_EQ(code, "KC_NO");
    }
    for (const auto& [position, code] : keyboard.encoder_layout) {
        EXPECT_EQ(code, "KC_NO");
    }

    EXPECT_EQ(keyboard.get_uid(), QByteArray(8, '\0'));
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
    ScopedUnlockForm none(nullptr);

    keyboard.set_key(2, 1, 0, "RESET");
    keyboard.set_encoder(3, 0, 1, "KC_MUTE");
    keyboard.set_layout_options(7);

    EXPECT_EQ(keyboard.layout.at({2, 1, 0}), "RESET");
    EXPECT_EQ(keyboard.encoder_layout.at({3, 0, 1}), "KC_MUTE");
    EXPECT_EQ(keyboard.layout_options, 7);
    EXPECT_EQ(Unlocker::unlock(keyboard), 1);
}

TEST(DummyKeyboard, MacrosLiveInMemoryInFormatOne)
{
    DummyKeyboard keyboard;
    keyboard.reload(small_definition());
    ScopedUnlockForm none(nullptr);

    // kelo_protocol -1 selects format 1: no prefix byte before a key code.
    keyboard.restore_macros(Json::parse(R"([[["tap","KC_A"]],[["text","hi"]]])"));
    EXPECT_EQ(keyboard.macro, QByteArray("\x01\x04\0hi\0", 6) + QByteArray(14, '\0'));
    EXPECT_EQ(keyboard.save_macro().at(1), Json::parse(R"([["text","hi"]])"));

    keyboard.set_macro(QByteArray(900, 'a'));
    EXPECT_EQ(keyboard.macro, QByteArray(900, 'a'));
    try {
        keyboard.set_macro(QByteArray(901, 'a'));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the macro is too big: got 901 max 900");
    }
    EXPECT_EQ(keyboard.macro, QByteArray(900, 'a'));
}

TEST(DummyKeyboard, WithoutLayoutLabelsTheOptionsStayAbsent)
{
    DummyKeyboard keyboard;
    keyboard.reload(test::grid_definition(1, 2, {{0, 0}, {0, 1}}));

    EXPECT_EQ(keyboard.layout_options, -1);
    keyboard.set_layout_options(3);
    EXPECT_EQ(keyboard.layout_options, -1);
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

TEST(DummyKeyboard, AnUnusableDefinitionFailsWhileOpening)
{
    DummyKeyboard keyboard;
    EXPECT_THROW(keyboard.reload(Json{{"name", "no matrix"}}), Error);
}

TEST(DummyKeyboardEntry, SelectingItAgainStartsFromEmptyKeysAgain)
{
    KeloDummyKeyboard entry;
    entry.open(small_definition());
    ASSERT_NE(entry.keyboard(), nullptr);
    ASSERT_NE(dynamic_cast<DummyKeyboard*>(entry.keyboard()), nullptr);
    entry.keyboard()->set_key(0, 0, 0, "KC_A");

    entry.open(small_definition());

    EXPECT_EQ(entry.keyboard()->layout.at({0, 0, 0}), "KC_NO");
}

} // namespace
} // namespace kelo
