/*
 * Checks how tap dance, combo and key override entries move between three forms: objects holding
 * keycode names, ten-byte records, and JSON values in a layout file. serialize() and from_record()
 * translate names through the keycode registry, so their results depend on the keyboard the
 * fixture has opened, while save() and restore() work without a registry. Values that don't fit,
 * short records and misshapen JSON must raise Error. Further tests cover equality of key overrides
 * and which fields call for an unlock.
 */
#include "core/protocol/dynamic_entries.h"

#include "core/keycodes/registry_fixture.h"
#include "core/util/error.h"
#include "support/bytes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using json = nlohmann::ordered_json;
using test::bytes;

// Opens a keyboard before each test so that keycode_registry() has a numbering to translate with.
// A test that needs another numbering opens a second keyboard itself.
class DynamicEntriesTest : public test::RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        open_keyboard(6, 4, 16, 8);
    }
};

// --- options byte ---

TEST(KeyOverrideOptionsTest, EachBitIsItsFlagAndBitSixIsDropped)
{
    using Flag = bool KeyOverrideOptions::*;
    // Pairs each bit with a pointer to its member, so one loop can cover them all. 0x40 is left
    // out because no flag stands for it.
    const std::vector<std::pair<uint8_t, Flag>> flags = {
        {0x01, &KeyOverrideOptions::activation_trigger_down},
        {0x02, &KeyOverrideOptions::activation_required_mod_down},
        {0x04, &KeyOverrideOptions::activation_negative_mod_up},
        {0x08, &KeyOverrideOptions::one_mod},
        {0x10, &KeyOverrideOptions::no_reregister_trigger},
        {0x20, &KeyOverrideOptions::no_unregister_on_other_key_down},
        {0x80, &KeyOverrideOptions::enabled},
    };
    for (const auto& [bit, flag] : flags) {
        const KeyOverrideOptions options(bit);
        // Compares every flag, not just the one expected, so a bit that also switches on a
        // neighbor fails.
        for (const auto& [other_bit, other_flag] : flags)
            EXPECT_EQ(options.*other_flag, other_bit == bit) << "byte " << int(bit) << " flag " << int(other_bit);
        EXPECT_EQ(options.serialize(), bit);
    }

    // 0xC1 is 0x80, 0x40 and 0x01 together; dropping 0x40 leaves 0x81. In the same way 0xFF comes
    // back as 0xBF.
    const KeyOverrideOptions c1(0xC1);
    EXPECT_TRUE(c1.enabled);
    EXPECT_TRUE(c1.activation_trigger_down);
    EXPECT_EQ(c1, KeyOverrideOptions(0x81));
    EXPECT_EQ(c1.serialize(), 0x81);
    EXPECT_EQ(KeyOverrideOptions(0x40).serialize(), 0x00);
    EXPECT_EQ(KeyOverrideOptions(0xFF).serialize(), 0xBF);
    EXPECT_EQ(KeyOverrideOptions().serialize(), 0x00);
}

// --- wire records ---

TEST_F(DynamicEntriesTest, TapDanceRecordIsLittleEndianWithTheTermLast)
{
    // Five 16-bit words, low byte first: LSFT(KC_B) is 0x0205 and becomes 05 02, TD(3) is 0x5703
    // and becomes 03 57, and the term 200 becomes C8 00.
    const TapDanceEntry entry{"KC_A", "LSFT(KC_B)", "KC_NO", "TD(3)", 200};
    EXPECT_EQ(entry.serialize(keycode_registry()).toHex(' '),
              bytes({0x04, 0x00, 0x05, 0x02, 0x00, 0x00, 0x03, 0x57, 0xC8, 0x00}).toHex(' '));
    EXPECT_EQ(TapDanceEntry::from_record(entry.serialize(keycode_registry()), keycode_registry()), entry);
}

TEST_F(DynamicEntriesTest, ComboRecordHoldsFourKeysThenTheOutput)
{
    // An unused key slot still takes its two bytes, as zeros, which keeps the output at bytes 8
    // and 9 however many keys are set.
    const ComboEntry entry{{"KC_A", "KC_B", "KC_C", "KC_NO"}, "KC_ESCAPE"};
    EXPECT_EQ(entry.serialize(keycode_registry()), bytes({0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x29, 0x00}));
    EXPECT_EQ(ComboEntry::from_record(entry.serialize(keycode_registry()), keycode_registry()), entry);
}

TEST_F(DynamicEntriesTest, KeyOverrideRecordInFieldOrder)
{
    // The first three fields take two bytes each, so layers 0x8003 becomes 03 80. The three masks
    // and the options take one byte each, which again makes ten. The masks all differ, so swapped
    // fields would show.
    const KeyOverrideEntry entry("KC_A", "KC_B", 0x8003, 0x02, 0x10, 0x22, KeyOverrideOptions(0x85));
    EXPECT_EQ(entry.serialize(keycode_registry()), bytes({0x04, 0x00, 0x05, 0x00, 0x03, 0x80, 0x02, 0x10, 0x22, 0x85}));

    const KeyOverrideEntry back =
        KeyOverrideEntry::from_record(entry.serialize(keycode_registry()), keycode_registry());
    EXPECT_EQ(back.trigger, "KC_A");
    EXPECT_EQ(back.replacement, "KC_B");
    EXPECT_EQ(back.layers, 0x8003);
    EXPECT_EQ(back.trigger_mods, 0x02);
    EXPECT_EQ(back.negative_mod_mask, 0x10);
    EXPECT_EQ(back.suppressed_mods, 0x22);
    EXPECT_EQ(back.options, KeyOverrideOptions(0x85));
}

TEST_F(DynamicEntriesTest, ARecordReadWithBitSixComesBackWithoutIt)
{
    const KeyOverrideEntry entry = KeyOverrideEntry::from_record(
        bytes({0x04, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC1}), keycode_registry());
    // Reading a record and writing it back need not give identical bytes: 0xC1 returns as 0x81.
    // The cast is needed because QByteArray yields char, which may be signed and would then make
    // 0x81 negative.
    EXPECT_EQ(static_cast<uint8_t>(entry.serialize(keycode_registry())[9]), 0x81);
}

TEST_F(DynamicEntriesTest, KeycodesFollowTheKeyboardsGeneration)
{
    // The bootloader keycode moved between the two numberings.
    const ComboEntry entry{{"KC_A", "KC_NO", "KC_NO", "KC_NO"}, "RESET"};
    // mid(8) cuts out the output word, here 0x7C00.
    EXPECT_EQ(entry.serialize(keycode_registry()).mid(8), bytes({0x00, 0x7C}));
    // From here the registry follows the other numbering. The entry stores only the name, so the
    // same object now serializes to 0x5C00, and a record has to be decoded with the numbering it
    // was written in.
    open_keyboard(5, 4);
    EXPECT_EQ(entry.serialize(keycode_registry()).mid(8), bytes({0x00, 0x5C}));
    EXPECT_EQ(ComboEntry::from_record(bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x5C}), keycode_registry()).output, "RESET");
}

TEST_F(DynamicEntriesTest, ValuesThatDoNotFitTheirFieldAreRefusedInsteadOfCut)
{
    // Cut to 16 bits, 65536 would turn into a term of 0 and -1 into 65535, so both must throw
    // while 65535 itself passes. The extra parentheses keep the macro from splitting its argument
    // at the commas inside the braces.
    EXPECT_THROW((TapDanceEntry{"KC_A", "KC_A", "KC_A", "KC_A", 65536}.serialize(keycode_registry())), Error);
    EXPECT_THROW((TapDanceEntry{"KC_A", "KC_A", "KC_A", "KC_A", -1}.serialize(keycode_registry())), Error);
    EXPECT_NO_THROW((TapDanceEntry{"KC_A", "KC_A", "KC_A", "KC_A", 65535}.serialize(keycode_registry())));
    EXPECT_THROW(KeyOverrideEntry("KC_A", "KC_B", 0x10000, 0, 0, 0, {}).serialize(keycode_registry()), Error);
    // The one-byte masks follow the same rule: cut to a byte, 256 would become 0, -1 would become
    // 255 and 300 would become 44.
    EXPECT_THROW(KeyOverrideEntry("KC_A", "KC_B", 0, 256, 0, 0, {}).serialize(keycode_registry()), Error);
    EXPECT_THROW(KeyOverrideEntry("KC_A", "KC_B", 0, 0, -1, 0, {}).serialize(keycode_registry()), Error);
    EXPECT_THROW(KeyOverrideEntry("KC_A", "KC_B", 0, 0, 0, 300, {}).serialize(keycode_registry()), Error);
}

TEST_F(DynamicEntriesTest, ShortRecordsAreRefused)
{
    // One byte short of a full record is already refused; the missing byte isn't filled in as
    // zero.
    EXPECT_THROW(TapDanceEntry::from_record(QByteArray(9, '\0'), keycode_registry()), Error);
    EXPECT_THROW(ComboEntry::from_record(QByteArray(), keycode_registry()), Error);
    EXPECT_THROW(KeyOverrideEntry::from_record(QByteArray(5, '\0'), keycode_registry()), Error);
}

TEST_F(DynamicEntriesTest, KeyOverridesCompareByTheirRecord)
{
    // The two entries differ in every string and in the options byte given, yet encode alike: KC_A
    // is 0x4, LSFT(KC_B) is 0x0205, and 0xC0 loses bit six to become 0x80.
    const KeyOverrideEntry named("KC_A", "LSFT(KC_B)", 1, 0, 0, 0, KeyOverrideOptions(0xC0));
    const KeyOverrideEntry numbered("0x4", "0x0205", 1, 0, 0, 0, KeyOverrideOptions(0x80));
    EXPECT_EQ(named, numbered);
    KeyOverrideEntry other = named;
    other.suppressed_mods = 1;
    EXPECT_FALSE(named == other);
    // Starts again from the equal entry, so that the option alone has to break the equality.
    other = named;
    other.options.one_mod = true;
    EXPECT_FALSE(named == other);
}

// What counts is whether the entry can emit the reset key. All four tap dance actions can, but a
// combo does so only through its output and a key override only through its replacement; the keys
// that set them off don't matter.
TEST_F(DynamicEntriesTest, OnlyTheFieldsThatSendTheKeyAskForAnUnlock)
{
    EXPECT_FALSE(TapDanceEntry{}.needs_unlock());
    for (int field = 0; field < 4; ++field) {
        TapDanceEntry entry;
        // Pointers to the four members let the loop put the key into one field of a fresh entry at
        // a time, so each field must trigger the answer by itself.
        QString* fields[] = {&entry.on_tap, &entry.on_hold, &entry.on_double_tap, &entry.on_tap_hold};
        *fields[field] = RESET_KEYCODE;
        EXPECT_TRUE(entry.needs_unlock()) << "tap dance field " << field;
    }

    ComboEntry combo{{"RESET", "RESET", "RESET", "RESET"}, "KC_A"};
    EXPECT_FALSE(combo.needs_unlock());
    combo.output = RESET_KEYCODE;
    EXPECT_TRUE(combo.needs_unlock());

    EXPECT_FALSE(KeyOverrideEntry("RESET", "KC_A", 0, 0, 0, 0, {}).needs_unlock());
    EXPECT_TRUE(KeyOverrideEntry("KC_A", "RESET", 0, 0, 0, 0, {}).needs_unlock());
}

// --- layout-file forms ---

TEST_F(DynamicEntriesTest, SavedFormsAreTheLayoutFileShapes)
{
    // The raw string needs its own delimiter j, since MO(1) followed by a quote would end a plain
    // one early.
    EXPECT_EQ((TapDanceEntry{"KC_A", "KC_B", "KC_NO", "MO(1)", 175}.save().dump()),
              R"j(["KC_A","KC_B","KC_NO","MO(1)",175])j");
    EXPECT_EQ((ComboEntry{{"KC_A", "KC_B", "KC_NO", "KC_NO"}, "KC_ESCAPE"}.save().dump()),
              R"(["KC_A","KC_B","KC_NO","KC_NO","KC_ESCAPE"])");
    // Options are saved as a plain number with bit six already gone: 0xC1 becomes 129, not 193.
    EXPECT_EQ(KeyOverrideEntry("KC_A", "KC_B", 3, 2, 16, 34, KeyOverrideOptions(0xC1)).save().dump(),
              R"({"trigger":"KC_A","replacement":"KC_B","layers":3,"trigger_mods":2,"negative_mod_mask":16,)"
              R"("suppressed_mods":34,"options":129})");
}

TEST_F(DynamicEntriesTest, RestoreTakesBackWhatSaveWrote)
{
    const TapDanceEntry tap_dance{"KC_A", "LSFT(KC_B)", "KC_NO", "RESET", 65535};
    // The second argument is the entry's index, which restore() puts into its error message.
    EXPECT_EQ(TapDanceEntry::restore(tap_dance.save(), 0), tap_dance);
    const ComboEntry combo{{"KC_A", "KC_B", "KC_C", "KC_D"}, "KC_E"};
    EXPECT_EQ(ComboEntry::restore(combo.save(), 0), combo);

    const KeyOverrideEntry key_override("KC_A", "KC_B", 0xFFFF, 255, 0, 7, KeyOverrideOptions(0xBF));
    // Unlike the other two types, restore() here is called on an existing object and fills it in.
    KeyOverrideEntry restored;
    restored.restore(key_override.save(), 0);
    // Comparing the saved JSON also compares the keycode strings, which equality by record would
    // let differ.
    EXPECT_EQ(restored.save(), key_override.save());
}

TEST_F(DynamicEntriesTest, RestoreKeepsTheStringsAsTheyStand)
{
    // Files hold names, and a name is not rewritten on the way in.
    const TapDanceEntry entry = TapDanceEntry::restore(json::parse(R"(["0x4","kc_b","KC_NO","KC_NO",0])"), 0);
    // Neither the number nor the lower-case spelling is turned into KC_ form, so code that reads a
    // restored entry can't count on canonical names.
    EXPECT_EQ(entry.on_tap, "0x4");
    EXPECT_EQ(entry.on_hold, "kc_b");
}

// element is the JSON text of a single entry. It has to parse, so that the refusal comes from
// restore() and not from the parser.
struct ShapeCase {
    const char* name;
    const char* element;
};

// Each type gets its own fixture class because a value-parameterized suite runs all its tests with
// all its cases, and the malformed shapes differ by type.
class TapDanceShapeTest : public DynamicEntriesTest, public testing::WithParamInterface<ShapeCase> {};
class ComboShapeTest : public DynamicEntriesTest, public testing::WithParamInterface<ShapeCase> {};
class KeyOverrideShapeTest : public DynamicEntriesTest, public testing::WithParamInterface<ShapeCase> {};

std::string case_name(const testing::TestParamInfo<ShapeCase>& info)
{
    return info.param.name;
}

// Runs one restore on a bad element and expects an Error that names the section and the entry. A
// template lets it take lambdas with different return types. The index 4 is fixed in the expected
// text, so each caller must pass 4 to restore().
template <typename Restore>
void expect_malformed(Restore restore, const char* element, const QString& section)
{
    try {
        restore(json::parse(element));
        // Reached only when restore() returned normally, which means the bad element was accepted.
        ADD_FAILURE() << "accepted " << element;
    } catch (const Error& e) {
        // Only the start of the message is fixed; the details after it may vary.
        EXPECT_TRUE(e.message().startsWith(section + QStringLiteral(" entry 4 in the layout file is malformed")))
            << e.message().toStdString();
    }
}

TEST_P(TapDanceShapeTest, IsRefusedWithTheEntryNamed)
{
    expect_malformed([](const json& e) { return TapDanceEntry::restore(e, 4); }, GetParam().element, "tap_dance");
}

// A tap dance needs exactly four strings and then a whole number from 0 to 65535. Nothing is
// converted to make it fit: "200" isn't read as a number and 200.5 isn't rounded.
INSTANTIATE_TEST_SUITE_P(Malformed, TapDanceShapeTest,
                         testing::Values(ShapeCase{"NotAList", R"({"on_tap":"KC_A"})"},
                                         ShapeCase{"FourValues", R"(["KC_A","KC_B","KC_C",200])"},
                                         ShapeCase{"SixValues", R"(["KC_A","KC_B","KC_C","KC_D",200,1])"},
                                         ShapeCase{"KeycodeAsNumber", R"(["KC_A",5,"KC_C","KC_D",200])"},
                                         ShapeCase{"TermAsText", R"(["KC_A","KC_B","KC_C","KC_D","200"])"},
                                         ShapeCase{"TermFraction", R"(["KC_A","KC_B","KC_C","KC_D",200.5])"},
                                         ShapeCase{"TermNegative", R"(["KC_A","KC_B","KC_C","KC_D",-1])"},
                                         ShapeCase{"TermTooLarge", R"(["KC_A","KC_B","KC_C","KC_D",65536])"}),
                         case_name);

TEST_P(ComboShapeTest, IsRefusedWithTheEntryNamed)
{
    expect_malformed([](const json& e) { return ComboEntry::restore(e, 4); }, GetParam().element, "combo");
}

// FourKeys has only strings but lacks the fifth one, the output, so a short list isn't padded with
// KC_NO.
INSTANTIATE_TEST_SUITE_P(Malformed, ComboShapeTest,
                         testing::Values(ShapeCase{"NotAList", R"("KC_A")"},
                                         ShapeCase{"FourKeys", R"(["KC_A","KC_B","KC_C","KC_D"])"},
                                         ShapeCase{"OutputAsNumber", R"(["KC_A","KC_B","KC_C","KC_D",41])"},
                                         ShapeCase{"Null", R"(null)"}),
                         case_name);

TEST_P(KeyOverrideShapeTest, IsRefusedWithTheEntryNamed)
{
    // The lambda makes an entry first because this restore() is a member call.
    expect_malformed(
        [](const json& e) {
            KeyOverrideEntry entry;
            entry.restore(e, 4);
            return entry;
        },
        GetParam().element, "key_override");
}

// AList holds all seven values in field order and is still refused, since the names are required.
// A missing "options" gets no default, and the numbers must fit their record fields: 65536 is one
// too many for layers and 256 one too many for options.
INSTANTIATE_TEST_SUITE_P(
    Malformed, KeyOverrideShapeTest,
    testing::Values(ShapeCase{"AList", R"(["KC_A","KC_B",1,0,0,0,128])"},
                    ShapeCase{"NoOptions", R"({"trigger":"KC_A","replacement":"KC_B","layers":1,"trigger_mods":0,)"
                                           R"("negative_mod_mask":0,"suppressed_mods":0})"},
                    ShapeCase{"TriggerAsNumber", R"({"trigger":4,"replacement":"KC_B","layers":1,"trigger_mods":0,)"
                                                 R"("negative_mod_mask":0,"suppressed_mods":0,"options":128})"},
                    ShapeCase{"LayersTooLarge",
                              R"({"trigger":"KC_A","replacement":"KC_B","layers":65536,"trigger_mods":0,)"
                              R"("negative_mod_mask":0,"suppressed_mods":0,"options":128})"},
                    ShapeCase{"OptionsTooLarge",
                              R"({"trigger":"KC_A","replacement":"KC_B","layers":1,"trigger_mods":0,)"
                              R"("negative_mod_mask":0,"suppressed_mods":0,"options":256})"},
                    ShapeCase{"ModsNegative", R"({"trigger":"KC_A","replacement":"KC_B","layers":1,"trigger_mods":-2,)"
                                              R"("negative_mod_mask":0,"suppressed_mods":0,"options":128})"}),
    case_name);

} // namespace
} // namespace kelo
