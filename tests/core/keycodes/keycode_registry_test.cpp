/*
 * Exercises the keycode registry: which entries each group holds, what texts they carry, and how
 * keycode strings and 16-bit numbers turn into each other. Most tests put a keyboard in force with
 * open_keyboard, whose arguments are the protocol, layers, macros, tap dances, custom keycodes and
 * MIDI setting, and then query it through the static Keycode functions. Those functions answer
 * from whichever registry is in force, so the same string or number gives different results before
 * and after a keyboard is opened. Protocol 6 selects one numbering and the other protocols tried
 * here select generation five. Several tests also check that a refused or replaced keyboard leaves
 * nothing of itself behind.
 */
#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"
#include "core/util/error.h"
#include "registry_fixture.h"
#include "support/qt_print.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QSet>

namespace kelo::test {
namespace {

// Reduces entries to their names in list order, so that comparing two groups also checks their
// order and a failure prints readable names instead of pointers.
QStringList names_of(const KeycodeList& list)
{
    QStringList out;
    for (const KeycodePtr& k : list)
        out << k->qmk_id();
    return out;
}

using KeycodeRegistryTest = RegistryTest;

// The sizes guard against an entry being dropped or doubled in the fixed tables. Adding a keycode
// to one of these groups means changing its number here.
TEST_F(KeycodeRegistryTest, FixedGroupsHaveTheirSizes)
{
    const KeycodeRegistry& r = keycode_registry();
    const std::pair<const char*, std::size_t> groups[] = {
        {"SPECIAL", r.KEYCODES_SPECIAL.size()},
        {"BASIC", r.KEYCODES_BASIC.size()},
        {"BASIC_NUMPAD", r.KEYCODES_BASIC_NUMPAD.size()},
        {"BASIC_NAV", r.KEYCODES_BASIC_NAV.size()},
        {"SHIFTED", r.KEYCODES_SHIFTED.size()},
        {"ISO", r.KEYCODES_ISO.size()},
        {"ISO_KR", r.KEYCODES_ISO_KR.size()},
        {"BOOT", r.KEYCODES_BOOT.size()},
        {"MODIFIERS", r.KEYCODES_MODIFIERS.size()},
        {"QUANTUM", r.KEYCODES_QUANTUM.size()},
        {"BACKLIGHT", r.KEYCODES_BACKLIGHT.size()},
        {"MEDIA", r.KEYCODES_MEDIA.size()},
        {"MACRO_BASE", r.KEYCODES_MACRO_BASE.size()},
        {"MIDI_BASIC", r.KEYCODES_MIDI_BASIC.size()},
        {"MIDI_ADVANCED", r.KEYCODES_MIDI_ADVANCED.size()},
        {"HIDDEN", r.KEYCODES_HIDDEN.size()},
    };
    // Matched to groups by position, so a new group needs its size inserted at the same index. The
    // loop runs over the length of groups and reads this array with the same index.
    const std::size_t expected[] = {2, 106, 19, 13, 21, 9, 2, 1, 73, 62, 40, 69, 5, 73, 67, 256};
    for (std::size_t i = 0; i < std::size(groups); ++i)
        EXPECT_EQ(groups[i].second, expected[i]) << groups[i].first;

    // The basic group ends with the numpad and navigation keys, the ISO group with the Korean keys.
    EXPECT_EQ(names_of(r.KEYCODES_BASIC).mid(74, 19), names_of(r.KEYCODES_BASIC_NUMPAD));
    // The offsets follow from the sizes above: 106 basic entries are 74 others, then 19 numpad
    // keys, then 13 navigation keys starting at 74 + 19 = 93.
    EXPECT_EQ(names_of(r.KEYCODES_BASIC).mid(93), names_of(r.KEYCODES_BASIC_NAV));
    // Of the 9 ISO entries the first 7 are general and the last 2 are the Korean ones.
    EXPECT_EQ(names_of(r.KEYCODES_ISO).mid(7), names_of(r.KEYCODES_ISO_KR));
    // The 256 hidden entries are one tap dance for each value of a low byte, in order, so the
    // index in the group equals the tap dance number.
    EXPECT_EQ(names_of(r.KEYCODES_HIDDEN).front(), "TD(0)");
    EXPECT_EQ(names_of(r.KEYCODES_HIDDEN).back(), "TD(255)");
}

// Runs on the state the fixture leaves before a keyboard is opened. Groups that depend on a
// keyboard are empty, yet names and numbers already convert, using the generation five numbering
// although the protocol reads 0.
TEST_F(KeycodeRegistryTest, NoKeyboardMeansEmptyKeyboardGroupsAndGenerationFive)
{
    const KeycodeRegistry& r = keycode_registry();
    EXPECT_EQ(Keycode::protocol(), 0);
    EXPECT_TRUE(r.KEYCODES_LAYERS.empty());
    EXPECT_TRUE(r.KEYCODES_MACRO.empty());
    EXPECT_TRUE(r.KEYCODES_USER.empty());
    EXPECT_TRUE(r.KEYCODES_MIDI.empty());
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("RESET")), 0x5C00);
    // 0x0204 splits into the modifier part 0x0200, which is LSFT, and the low byte 0x04, which is
    // KC_A.
    EXPECT_EQ(Keycode::serialize(0x0204), "LSFT(KC_A)");
}

// One expected registry entry. The texts are UTF-8 literals and go through QString::fromUtf8
// before comparison, since many labels hold characters outside ASCII.
struct EntryCase {
    const char* qmk_id;
    const char* label;
    const char* tooltip; // null: none
    // The character the key types, or null when the entry has none. KC_KP_0 has none even though
    // its label is 0.
    const char* printable;
    // Key names as a key recorder reports them. One entry may list several, as KC_APPLICATION
    // does, or none.
    QStringList recorder;
    QStringList alias; // the name itself comes first and is not repeated here
};

TEST_F(KeycodeRegistryTest, EntriesCarryTheirTexts)
{
    const EntryCase cases[] = {
        {"KC_NO", "", nullptr, nullptr, {}, {}},
        {"KC_TRNS", "▽", nullptr, nullptr, {}, {"KC_TRANSPARENT"}},
        {"KC_A", "A", nullptr, "a", {"a"}, {}},
        {"KC_1", "!\n1", nullptr, "1", {"1"}, {}},
        {"KC_BSLASH", "|\n\\", nullptr, "\\", {"\\"}, {"KC_BSLS"}},
        {"KC_QUOTE", "\"\n'", nullptr, "'", {"'"}, {"KC_QUOT"}},
        {"KC_GRAVE", "~\n`", nullptr, "`", {"`"}, {"KC_GRV", "KC_ZKHK"}},
        {"KC_APPLICATION", "Menu", nullptr, nullptr, {"menu", "left menu", "right menu"}, {"KC_APP"}},
        {"KC_RALT", "RAlt", nullptr, nullptr, {}, {"KC_ALGR", "KC_ROPT"}},
        {"KC_PAUSE", "Pause", nullptr, nullptr, {"pause", "break"}, {"KC_PAUS", "KC_BRK", "KC_BRMU"}},
        {"KC_KP_0", "0", nullptr, nullptr, {}, {"KC_P0"}},
        {"KC_DQUO", "\"", nullptr, nullptr, {}, {}},
        {"KC_NONUS_BSLASH", "|\n\\", "Non-US \\ and |", nullptr, {}, {"KC_NUBS"}},
        {"KC_KANA", "カタカナ\nひらがな", "JIS Katakana/Hiragana", nullptr, {}, {"KC_INT2"}},
        {"KC_JYEN", "|\n¥", nullptr, nullptr, {}, {"KC_INT3"}},
        {"RESET", "Reset", "Reboot to bootloader", nullptr, {}, {}},
        {"OSM(MOD_LCTL|MOD_LALT)", "OSM\nCA", "Enable Left Control and Alt for one keypress", nullptr, {}, {}},
        {"OSM(MOD_RCTL|MOD_RSFT|MOD_RALT|MOD_RGUI)",
         "OSM\nRHyp",
         "Enable Right Control, Shift, Alt, and GUI for one keypress",
         nullptr,
         {},
         {}},
        {"SGUI(kc)", "LSG\n(kc)", "LGUI + LSFT", nullptr, {}, {}},
        {"RGUI_T(kc)", "RGui_T\n(kc)", "Right GUI when held, kc when tapped", nullptr, {}, {}},
        {"KC_SFTENT", "RS\nEnter", "Right Shift when held, Enter when tapped", nullptr, {}, {}},
        {"MAGIC_SWAP_GRAVE_ESC", "Swap\n`\nEsc", "Swap ` and Escape", nullptr, {}, {}},
        {"HPT_CONI", "Haptic\n+", "Increase DRV2605L continuous haptic strength", nullptr, {}, {}},
        {"BL_DEC", "BL - ", "Decrease the backlight level", nullptr, {}, {}},
        {"KC_MSTP", "Media\nStop", nullptr, nullptr, {}, {"KC_MEDIA_STOP"}},
        {"KC_ACL2", "Mouse\nAccel\n2", "Set mouse acceleration to 2", nullptr, {}, {"KC_MS_ACCEL2"}},
        {"DYN_REC_STOP", "DM Rec\nStop", "Dynamic Macro Rec Stop", nullptr, {}, {}},
        {"MI_Cs", "ᴹᴵᴰᴵ\nC#/Dᵇ", "Midi send note C#/Dᵇ", nullptr, {}, {}},
        {"MI_As_5", "ᴹᴵᴰᴵ\nA#₅/Bᵇ₅", "Midi send note A#₅/Bᵇ₅", nullptr, {}, {}},
        {"MI_ALLOFF", "ᴹᴵᴰᴵ\nNotesᵒᶠᶠ", "Midi send all notes OFF", nullptr, {}, {}},
        {"MI_OCT_N2", "ᴹᴵᴰᴵ\nOct₋₂", "Midi set octave to -2", nullptr, {}, {}},
        {"MI_OCT_0", "ᴹᴵᴰᴵ\nOct₀", "Midi set octave to 0", nullptr, {}, {}},
        {"MI_OCT_7", "ᴹᴵᴰᴵ\nOct₊₇", "Midi set octave to 7", nullptr, {}, {}},
        {"MI_TRNS_N6", "ᴹᴵᴰᴵ\nTrans₋₆", "Midi set transposition to -6 semitones", nullptr, {}, {}},
        {"MI_TRNS_0", "ᴹᴵᴰᴵ\nTrans₀", "Midi set no transposition", nullptr, {}, {}},
        {"MI_TRNS_6", "ᴹᴵᴰᴵ\nTrans₊₆", "Midi set transposition to +6 semitones", nullptr, {}, {}},
        {"MI_VEL_10", "ᴹᴵᴰᴵ\nVel₁₀", "Midi set velocity to 127", nullptr, {}, {}},
        {"MI_CH16", "ᴹᴵᴰᴵ\nCH₁₆", "Midi set channel to 16", nullptr, {}, {}},
        {"MI_BENDU", "ᴹᴵᴰᴵ\nBendᵁᴾ", "Midi bend pitch up", nullptr, {}, {}},
        {"TD(200)", "TD(200)", nullptr, nullptr, {}, {}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.qmk_id);
        const KeycodePtr k = Keycode::find_by_qmk_id(QString::fromUtf8(c.qmk_id));
        // Ends the whole test when an entry is missing, because the lines below dereference it.
        // Later rows are then not checked.
        ASSERT_TRUE(k);
        EXPECT_EQ(k->label(), QString::fromUtf8(c.label));
        // Compared as optionals, so an entry without a tooltip differs from one whose tooltip is
        // an empty string. The printable text below is handled the same way.
        EXPECT_EQ(k->tooltip(), c.tooltip ? std::optional(QString::fromUtf8(c.tooltip)) : std::nullopt);
        EXPECT_EQ(k->printable(), c.printable ? std::optional(QString::fromUtf8(c.printable)) : std::nullopt);
        EXPECT_EQ(k->recorder_alias(), c.recorder);
        // The entry's own name must lead its alias list: KC_BSLASH gives KC_BSLASH, KC_BSLS.
        EXPECT_EQ(k->alias(), QStringList{k->qmk_id()} + c.alias);
        // Only the ending (kc) marks an entry that wraps another keycode. Parentheses alone do
        // not, so TD(200) and the OSM entries count as unmasked.
        EXPECT_EQ(k->masked(), k->qmk_id().endsWith(QLatin1String("(kc)")));
    }
}

// Several recorder names may lead to one key, as "left ctrl" and "ctrl" both do to KC_LCTRL, but
// each name leads to a single key.
TEST_F(KeycodeRegistryTest, RecorderAliasesFindTheirKeys)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a", "KC_A"},          {"enter", "KC_ENTER"}, {"left ctrl", "KC_LCTRL"}, {"ctrl", "KC_LCTRL"},
        {"windows", "KC_LGUI"}, {"break", "KC_PAUSE"}, {",", "KC_COMMA"},         {"right menu", "KC_APPLICATION"},
    };
    for (const auto& [alias, name] : cases) {
        const KeycodePtr k = Keycode::find_by_recorder_alias(QString::fromUtf8(alias));
        ASSERT_TRUE(k) << alias;
        EXPECT_EQ(k->qmk_id(), name);
    }
    // KC_RALT lists no recorder names, so this lookup must come back empty instead of falling back
    // to another Alt key.
    EXPECT_FALSE(Keycode::find_by_recorder_alias(QStringLiteral("right alt")));
}

// A recorder name has to identify one key, so a second claim is refused with an error instead of
// silently taking the name over.
TEST_F(KeycodeRegistryTest, ARecorderAliasClaimedTwiceIsAnError)
{
    try {
        Keycode::create(QStringLiteral("KC_SECOND_A"), QStringLiteral("A"), std::nullopt, false, std::nullopt,
                        {QStringLiteral("a")});
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Misconfigured: two keycodes claim the same alias a");
    }
    // The failed create must not have moved the alias: it still leads to the first entry that
    // claimed it.
    EXPECT_EQ(Keycode::find_by_recorder_alias(QStringLiteral("a"))->qmk_id(), "KC_A");
}

// Entries are ordered by kind and then by layer, so all MO entries come before the first DF entry.
// The group is rebuilt whenever a keyboard with another layer count is opened.
TEST_F(KeycodeRegistryTest, LayerGroupFollowsTheLayerCount)
{
    open_keyboard(5, 2);
    // With two layers there are 6 * 2 plain entries and 2 layer-taps. The two FN_MO entries are
    // absent because they refer to layer 3; SerializeGivesNamesMaskedFormsOrHex shows them missing
    // at three layers and present at four.
    QStringList two = names_of(keycode_registry().KEYCODES_LAYERS);
    EXPECT_EQ(two, (QStringList{"MO(0)", "MO(1)", "DF(0)", "DF(1)", "TG(0)", "TG(1)", "TT(0)", "TT(1)", "OSL(0)",
                                "OSL(1)", "TO(0)", "TO(1)", "LT0(kc)", "LT1(kc)"}));

    open_keyboard(5, 20);
    const KeycodeList& layers = keycode_registry().KEYCODES_LAYERS;
    // 2 FN_MO entries, six kinds for each of 20 layers, and 16 layer-taps make 138. Layer-taps
    // stop at LT15 because the layer sits in four bits: LT15 starts at 0x4F00, and one more would
    // reach 0x5000, outside the range.
    ASSERT_EQ(layers.size(), 2u + 6 * 20 + 16);
    EXPECT_EQ(layers[0]->label(), "Fn1\n(Fn3)");
    EXPECT_EQ(layers[1]->qmk_id(), "FN_MO23");
    EXPECT_EQ(layers.back()->qmk_id(), "LT15(kc)");
    EXPECT_EQ(layers.back()->label(), "LT 15\n(kc)");
    EXPECT_EQ(layers.back()->tooltip(), "kc on tap, switch to layer 15 while held");
    EXPECT_TRUE(layers.back()->masked());
    // Unlike layer-taps, the one-argument layer keycodes continue past layer 15.
    EXPECT_EQ(Keycode::tooltip(QStringLiteral("TT(19)")),
              "TT(19): Normally acts like MO unless it's tapped multiple times, which toggles layer on");
}

// The lighting page offers the keycodes of the lighting systems the definition names; the others stay known by name,
// so a layout file that holds them still reads. A definition silent about lighting gets the whole page.
TEST_F(KeycodeRegistryTest, TheLightingPageOffersTheSystemsTheKeyboardHas)
{
    struct Case {
        const char* what;
        // Empty when the definition says nothing about lighting, which is a different case from a
        // definition that names no system.
        std::optional<LightingSystems> lighting;
        std::vector<const char*> offered;
        std::vector<const char*> not_offered;
    };
    // named records that the definition spoke about lighting at all. Each value must set it beside
    // its systems, and the value none sets it alone to say that the keyboard has no lighting.
    LightingSystems backlight;
    backlight.named = backlight.backlight = true;
    LightingSystems matrix;
    matrix.named = matrix.rgb_matrix = true;
    LightingSystems underglow_and_led;
    underglow_and_led.named = underglow_and_led.rgblight = underglow_and_led.led_matrix = true;
    LightingSystems none;
    none.named = true;
    // RGB_TOG is offered for underglow as well as for an RGB matrix. The "rgb matrix" row lists
    // RGB_MOD on neither side, so it makes no statement about that keycode.
    const Case cases[] = {
        {"silent", std::nullopt, {"BL_TOGG", "RGB_TOG", "RM_TOGG", "LM_TOGG", "RGB_MOD"}, {}},
        {"backlight", backlight, {"BL_TOGG", "BL_STEP"}, {"RGB_TOG", "RM_TOGG", "LM_TOGG", "RGB_MOD"}},
        {"rgb matrix", matrix, {"RM_TOGG", "RM_NEXT", "RGB_TOG"}, {"BL_TOGG", "LM_TOGG"}},
        {"underglow and led matrix", underglow_and_led, {"RGB_TOG", "RGB_MOD", "LM_TOGG"}, {"BL_TOGG", "RM_TOGG"}},
        {"no lighting", none, {}, {"BL_TOGG", "RGB_TOG", "RM_TOGG", "LM_TOGG", "RGB_MOD"}},
    };
    for (const Case& c : cases) {
        KeyboardKeycodeInfo k;
        k.kelo_protocol = 6;
        k.layers = 4;
        k.lighting = c.lighting;
        // Builds the registry from the info directly, because the lighting systems are set on that
        // structure. Each row replaces the keyboard of the row before.
        recreate_keyboard_keycodes(k);
        const QStringList page = names_of(keycode_registry().KEYCODES_BACKLIGHT);
        for (const char* name : c.offered)
            EXPECT_TRUE(page.contains(QLatin1String(name))) << c.what << ": " << name;
        for (const char* name : c.not_offered) {
            EXPECT_FALSE(page.contains(QLatin1String(name))) << c.what << ": " << name;
            // Leaving the page must not remove the entry from the lookup maps, or a stored layout
            // naming it would no longer be understood.
            EXPECT_TRUE(Keycode::find(QLatin1String(name))) << c.what << ": " << name << " is no longer known";
        }
    }
}

TEST_F(KeycodeRegistryTest, MacroTapDanceUserAndMidiGroups)
{
    // Generation six with 4 layers, 3 macros, 2 tap dances, no custom keycodes and the advanced
    // MIDI setting.
    open_keyboard(6, 4, 3, 2, nullptr, QStringLiteral("advanced"));
    const KeycodeRegistry& r = keycode_registry();
    EXPECT_EQ(names_of(r.KEYCODES_MACRO), (QStringList{"M0", "M1", "M2", "DYN_REC_START1", "DYN_REC_START2",
                                                       "DYN_REC_STOP", "DYN_MACRO_PLAY1", "DYN_MACRO_PLAY2"}));
    EXPECT_EQ(names_of(r.KEYCODES_TAP_DANCE), (QStringList{"TD(0)", "TD(1)"}));
    // Without custom keycodes a keyboard gets 16 user entries. Their names have two digits while
    // label and tooltip use the plain number.
    ASSERT_EQ(r.KEYCODES_USER.size(), 16u);
    EXPECT_EQ(r.KEYCODES_USER[7]->qmk_id(), "USER07");
    EXPECT_EQ(r.KEYCODES_USER[7]->label(), "User 7");
    EXPECT_EQ(r.KEYCODES_USER[7]->tooltip(), "User keycode 7");
    // The advanced setting offers the basic MIDI entries and the advanced ones together: 73 + 67 =
    // 140.
    EXPECT_EQ(r.KEYCODES_MIDI.size(), 140u);

    // The hidden tap dance entries come later in the registry and so are the ones found.
    EXPECT_EQ(Keycode::find(QStringLiteral("TD(1)")), r.KEYCODES_HIDDEN[1]);
    // The keyboard's own TD(1) and the hidden one share name and number, so the string is the same
    // whichever entry is found.
    EXPECT_EQ(Keycode::serialize(0x5701), "TD(1)");

    // The setting is matched exactly, including case: "Basic" gives an empty group just as the
    // empty string does.
    const std::pair<const char*, std::size_t> midi[] = {{"basic", 73}, {"advanced", 140}, {"", 0}, {"Basic", 0}};
    for (const auto& [setting, size] : midi) {
        open_keyboard(5, 4, 16, 0, nullptr, QString::fromUtf8(setting));
        EXPECT_EQ(keycode_registry().KEYCODES_MIDI.size(), size) << setting;
    }
}

TEST_F(KeycodeRegistryTest, LaterEntriesWinTheMaps)
{
    const KeycodeRegistry& r = keycode_registry();
    // Every name of the concatenated groups is found, under its name without "(kc)".
    open_keyboard(6, 8, 4, 4, nullptr, QStringLiteral("basic"));
    for (const KeycodePtr& k : r.KEYCODES)
        EXPECT_TRUE(Keycode::find(k->map_key())) << k->qmk_id().toStdString();
    // Masked entries are keyed by the part before (kc). The full name is not a key, so find misses
    // it below, while find_by_qmk_id takes the full name.
    EXPECT_EQ(Keycode::find(QStringLiteral("LSFT"))->qmk_id(), "LSFT(kc)");
    // The placeholder kc leads to KC_NO, in line with LSFT(kc) evaluating to 0x0200, a modifier
    // around the low byte 0.
    EXPECT_EQ(Keycode::find(QStringLiteral("kc"))->qmk_id(), "KC_NO");
    EXPECT_FALSE(Keycode::find(QStringLiteral("LSFT(kc)")));
}

// Numbers to strings and back, per generation and keyboard.
struct SerializeCase {
    // The keyboard has to be part of each case: protocol picks the numbering, while layers and
    // macros decide which names exist to be given back.
    int protocol;
    int layers;
    int macros;
    int code;
    const char* expected;
};

// A number in a masked range becomes the outer name around the name of its low byte, other numbers
// get their entry's name, and whatever lacks a name is written in hex so that no information is
// lost.
TEST_F(KeycodeRegistryTest, SerializeGivesNamesMaskedFormsOrHex)
{
    // Where entries share a number the later one wins. In generation five TO(n) is 0x5010 | n, so
    // TO(16) is 0x5010 again, the same as TO(0): with 32 layers that number reads TO(16), with 16
    // layers TO(0). Macros count up from 0x5F12, so M109 is 0x5F12 + 0x6D = 0x5F7F and M110 would
    // land on 0x5F80, which is USER00. The low byte 0xFF is KC_ACL2 only in generation five, so
    // 0x02FF has a masked form there and stays hex in generation six.
    const SerializeCase cases[] = {
        {5, 4, 16, 0x0004, "KC_A"},
        {6, 4, 16, 0x0004, "KC_A"},
        {5, 4, 16, 0x0204, "LSFT(KC_A)"},
        {6, 4, 16, 0x0204, "LSFT(KC_A)"},
        // Shifted keycodes have names, but a masked number is never looked up whole.
        {5, 4, 16, 0x0222, "LSFT(KC_5)"},
        {6, 4, 16, 0x2104, "LCTL_T(KC_A)"},
        {5, 4, 16, 0x6104, "LCTL_T(KC_A)"},
        {6, 4, 16, 0x7D29, "0x7d29"},
        {5, 4, 16, 0x7D29, "RCAG_T(KC_ESCAPE)"},
        // A masked-range number whose low byte has no name.
        {6, 4, 16, 0x02FF, "0x2ff"},
        {5, 4, 16, 0x02FF, "LSFT(KC_ACL2)"},
        // A layer-tap of a layer the keyboard does not have.
        {6, 4, 16, 0x4504, "0x4504"},
        {6, 4, 16, 0x4304, "LT3(KC_A)"},
        {5, 4, 16, 0x4304, "LT3(KC_A)"},
        {5, 4, 16, 0x4000, "LT0(KC_NO)"},
        {5, 32, 16, 0x5010, "TO(16)"},
        {5, 16, 16, 0x5010, "TO(0)"},
        {6, 32, 16, 0x5210, "TO(16)"},
        {5, 4, 16, 0x5013, "TO(3)"},
        {6, 4, 16, 0x5203, "TO(3)"},
        {6, 4, 16, 0x5223, "MO(3)"},
        {6, 4, 16, 0x52C3, "TT(3)"},
        {5, 4, 16, 0x5803, "TT(3)"},
        {5, 4, 16, 0x5502, "OSM(MOD_LSFT)"},
        {6, 4, 16, 0x52B3, "OSM(MOD_RCTL|MOD_RSFT)"},
        {5, 4, 16, 0x550F, "OSM(MOD_HYPR)"},
        {5, 4, 16, 0x5510, "0x5510"},
        {6, 4, 16, 0x52A2, "OSM(MOD_LSFT)"},
        {5, 4, 16, 0x5F10, "FN_MO13"},
        {5, 3, 16, 0x5F10, "0x5f10"},
        {5, 4, 16, 0x5C00, "RESET"},
        {6, 4, 16, 0x7C00, "RESET"},
        // Macros 110 and up share their numbers with the user keycodes, which come later.
        {5, 4, 120, 0x5F80, "USER00"},
        {5, 4, 120, 0x5F7F, "M109"},
        {5, 4, 16, 0x5F12, "M0"},
        {6, 4, 16, 0x7700, "M0"},
        {6, 4, 16, 0x7E05, "USER05"},
        {5, 4, 16, 0x9990, "RM_ON"},
        {6, 4, 16, 0x00DF, "KC_ACL2"},
        // Numbers QMK named later are shown by its names.
        {6, 4, 16, 0x00D6, "MS_BTN6"},
        {5, 4, 16, 0x0000, "KC_NO"},
        {5, 4, 16, 0x7166, "0x7166"},
        {6, 4, 16, 0x7166, "MI_VL0"},
        {5, 4, 16, 0xFFFF, "0xffff"},
    };
    // The keyboard is opened anew for each case, since the names a number can get depend on it.
    // The failure text prints the counts in decimal and only the code in hex.
    for (const SerializeCase& c : cases) {
        open_keyboard(c.protocol, c.layers, c.macros);
        EXPECT_EQ(Keycode::serialize(c.code), c.expected)
            << "generation " << c.protocol << ", " << c.layers << " layers, code " << std::hex << c.code;
    }
}

struct DeserializeCase {
    int protocol;
    const char* text;
    int expected;
};

// Text is evaluated as an expression, so aliases, plain numbers and calls with two arguments are
// accepted besides canonical names. Text that fails to evaluate gives 0, which is also the number
// of KC_NO.
TEST_F(KeycodeRegistryTest, DeserializeTakesNamesAndExpressions)
{
    // LT(2,KC_A) is 0x4000 | 2 << 8 | 0x04 = 0x4204 in both generations, and M5 in generation five
    // is 0x5F12 + 5 = 0x5F17. Decimal 16644 equals 0x4104. The limit is inclusive: 0xffff is kept
    // while 0x10000 and -1 give 0.
    const DeserializeCase cases[] = {
        {5, "KC_A", 0x04},
        {5, "KC_ENT", 0x28},
        {5, "KC_PERC", 0x0222},
        {5, "LSFT(KC_A)", 0x0204},
        {5, "LSFT(kc)", 0x0200},
        {5, "LT(2,KC_A)", 0x4204},
        {6, "LT(2,KC_A)", 0x4204},
        {5, "LT2(KC_SPACE)", 0x422C},
        {5, "MEH_T(KC_ESCAPE)", 0x6729},
        {6, "MEH_T(KC_ESCAPE)", 0x2729},
        {5, "MT(MOD_LCTL,KC_A)", 0x6104},
        {5, "0x4104", 0x4104},
        {5, "16644", 0x4104},
        {6, "0x4504", 0x4504},
        {5, "MO(1)", 0x5101},
        {6, "MO(1)", 0x5221},
        {5, "TD(3)", 0x5703},
        {5, "M5", 0x5F17},
        {6, "USER02", 0x7E02},
        {5, "OSM(MOD_LSFT)", 0x5502},
        {5, "RESET", 0x5C00},
        {5, "KC_ACL2", 0xFF},
        {6, "KC_ACL2", 0xDF},
        {5, "0x0", 0},
        {5, "0xffff", 0xFFFF},
        // Nothing valid, or not a 16-bit keycode: KC_NO.
        {5, "NOT_A_KEYCODE", 0},
        {5, "LSFT(", 0},
        {5, "", 0},
        {5, "0x10000", 0},
        {5, "-1", 0},
        {5, "1/2", 0},
    };
    for (const DeserializeCase& c : cases) {
        open_keyboard(c.protocol, 4);
        EXPECT_EQ(Keycode::deserialize(QString::fromUtf8(c.text)), c.expected)
            << "generation " << c.protocol << ": " << c.text;
    }
    // The overload for numbers hands its argument back, so callers can pass either form.
    EXPECT_EQ(Keycode::deserialize(0x1234), 0x1234);
}

// By default a bad string is indistinguishable from KC_NO. Passing true as the second argument
// lets the evaluator's error through, with the offending name in its message.
TEST_F(KeycodeRegistryTest, DeserializeWithReraiseThrowsTheEvaluatorsError)
{
    try {
        Keycode::deserialize(QStringLiteral("NOT_A_KEYCODE"), true);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "undefined name 'NOT_A_KEYCODE'");
    }
}

// The results match deserializing and serializing again, so different spellings of one number meet
// in one string: "LT(1, KC_A)" and "16644" are both 0x4104 and become LT1(KC_A). Unreadable text
// becomes 0 and therefore KC_NO.
TEST_F(KeycodeRegistryTest, NormalizeGivesTheCanonicalString)
{
    open_keyboard(5, 4);
    const std::pair<const char*, const char*> cases[] = {
        {"KC_PERC", "LSFT(KC_5)"},
        {"LSFT(kc)", "LSFT(KC_NO)"},
        {"LT0(kc)", "LT0(KC_NO)"},
        {"KC_ENT", "KC_ENTER"},
        {"LT(1, KC_A)", "LT1(KC_A)"},
        {"16644", "LT1(KC_A)"},
        {"C(KC_DEL)", "LCTL(KC_DELETE)"},
        {"KC_TRANSPARENT", "KC_TRNS"},
        {"0x7e05", "0x7e05"},
        {"garbage", "KC_NO"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Keycode::normalize(QString::fromUtf8(in)), out) << in;
}

TEST_F(KeycodeRegistryTest, CanonicalStringsRoundTripInBothGenerations)
{
    // Every number a keyboard can hold comes back from its string, and the string is stable.
    for (const int protocol : {5, 6}) {
        // High counts and the advanced MIDI setting bring as many names as possible into play,
        // including those that share a number. Such overlaps do no harm here, since either name
        // evaluates to the same number.
        open_keyboard(protocol, 32, 255, 255, nullptr, QStringLiteral("advanced"));
        for (int code = 0; code <= 0xFFFF; ++code) {
            const QString s = Keycode::serialize(code);
            // Evaluation errors are let through, so a string that cannot be read is reported as
            // such and not as a 0. ASSERT stops at the first mismatch instead of printing
            // thousands.
            ASSERT_EQ(Keycode::deserialize(s, true), code) << s.toStdString();
            ASSERT_EQ(Keycode::normalize(s), s) << std::hex << code;
        }
    }
}

// KC_ACL2 shows the upper limit: it is 0xFF in generation five and not basic, but 0xDF in
// generation six and basic. Wrapped and layer keycodes lie above the low byte and are not basic in
// either case.
TEST_F(KeycodeRegistryTest, IsBasicStopsBelow255)
{
    open_keyboard(5, 4);
    EXPECT_FALSE(Keycode::is_basic(QStringLiteral("KC_ACL2")));
    EXPECT_TRUE(Keycode::is_basic(QStringLiteral("KC_ACL1")));
    EXPECT_TRUE(Keycode::is_basic(QStringLiteral("KC_RGUI")));
    EXPECT_FALSE(Keycode::is_basic(QStringLiteral("LSFT(KC_A)")));
    EXPECT_FALSE(Keycode::is_basic(QStringLiteral("MO(1)")));
    open_keyboard(6, 4);
    EXPECT_TRUE(Keycode::is_basic(QStringLiteral("KC_ACL2")));
}

TEST_F(KeycodeRegistryTest, MaskDetectionLabelsAndTooltips)
{
    open_keyboard(5, 4);
    EXPECT_TRUE(Keycode::is_mask(QStringLiteral("LSFT(KC_A)")));
    EXPECT_TRUE(Keycode::is_mask(QStringLiteral("LT2(KC_A)")));
    // LT(1,KC_A) has the same number as LT1(KC_A), but mask detection works on the text, and no
    // masked entry is called LT. Normalize such a string first if its parts are needed.
    EXPECT_FALSE(Keycode::is_mask(QStringLiteral("LT(1,KC_A)")));
    EXPECT_FALSE(Keycode::is_mask(QStringLiteral("MO(1)")));
    EXPECT_FALSE(Keycode::is_mask(QStringLiteral("LSFT")));

    // A string without an entry is its own label and has no tooltip. For a masked string, label
    // and tooltip come from the outer entry.
    EXPECT_EQ(Keycode::label(QStringLiteral("0x7e05")), "0x7e05");
    EXPECT_EQ(Keycode::label(QStringLiteral("LSFT(KC_A)")), "LSft\n(kc)");
    EXPECT_EQ(Keycode::label(QStringLiteral("KC_A")), "A");
    EXPECT_EQ(Keycode::tooltip(QStringLiteral("0x7e05")), std::nullopt);
    // The tooltip starts with the entry's name. A colon and the description follow only when the
    // entry has a tooltip text, as MO(1) does below.
    EXPECT_EQ(Keycode::tooltip(QStringLiteral("LSFT(KC_A)")), "LSFT(kc)");
    EXPECT_EQ(Keycode::tooltip(QStringLiteral("KC_A")), "KC_A");
    EXPECT_EQ(Keycode::tooltip(QStringLiteral("MO(1)")),
              "MO(1): Momentarily turn on layer when pressed (requires KC_TRNS on destination layer)");
    EXPECT_EQ(Keycode::tooltip(QStringLiteral("MEH_T(KC_A)")),
              "MEH_T(kc): LCTL + LSFT + LALT when held, kc when tapped");

    // An unmasked keycode is its own inner keycode, so callers need no special case for it.
    EXPECT_EQ(Keycode::find_inner_keycode(QStringLiteral("KC_A"))->qmk_id(), "KC_A");
    EXPECT_EQ(Keycode::find_inner_keycode(QStringLiteral("LSFT(kc)"))->qmk_id(), "KC_NO");
    EXPECT_EQ(Keycode::find_inner_keycode(QStringLiteral("LT3(KC_SPACE)"))->qmk_id(), "KC_SPACE");
    EXPECT_EQ(Keycode::find_outer_keycode(QStringLiteral("LT3(KC_SPACE)"))->qmk_id(), "LT3(kc)");
    EXPECT_FALSE(Keycode::find_outer_keycode(QStringLiteral("LT(3,KC_SPACE)")));
}

// Two questions are kept apart here: whether an expression can be evaluated in this generation,
// and whether the current keyboard has an entry for it.
TEST_F(KeycodeRegistryTest, NamesOfAnEarlierKeyboardDoNotStay)
{
    // The larger keyboard comes first, so that layers 2 to 7 and macros 4 to 29 are names the
    // second one must drop.
    open_keyboard(5, 8, 30);
    open_keyboard(5, 2, 4);
    // Layer keycodes are still expressions of this generation ...
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("MO(7)")), 0x5107);
    // ... but names only the earlier keyboard had are gone.
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("M20")), 0);
    EXPECT_FALSE(Keycode::find_by_qmk_id(QStringLiteral("LT7(kc)")));
    EXPECT_FALSE(Keycode::is_mask(QStringLiteral("LT7(KC_A)")));
    EXPECT_TRUE(Keycode::is_mask(QStringLiteral("LT1(KC_A)")));
    // Lookups and names follow the current keyboard.
    EXPECT_FALSE(Keycode::find(QStringLiteral("MO(7)")));
    // MO(7) evaluates to 0x5107, but the way back gives hex because a keyboard with two layers has
    // no entry for it. 0x4704 would be LT7(KC_A) and stays hex for the same reason.
    EXPECT_EQ(Keycode::serialize(0x5107), "0x5107");
    EXPECT_EQ(Keycode::serialize(0x4704), "0x4704");
    EXPECT_EQ(Keycode::label(QStringLiteral("MO(7)")), "MO(7)");
}

// The failure comes partway through the custom list, after names such as USER03 and CK_3 could
// already have been recorded. None of them may survive into the next keyboard.
TEST_F(KeycodeRegistryTest, ARefusedKeyboardLeavesNoNamesBehind)
{
    nlohmann::ordered_json custom = nlohmann::ordered_json::array();
    for (int i = 0; i < 30; ++i)
        custom.push_back({{"name", "CK_" + std::to_string(i)}});
    // Generation 5 numbers 16 user keycodes.
    try {
        open_keyboard(5, 4, 16, 0, custom);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "unable to resolve qmk_id=USER16");
    }
    open_keyboard(5, 4);

    EXPECT_FALSE(Keycode::find_by_qmk_id(QStringLiteral("USER20")));
    // USER20 is beyond the 16 slots and CK_3 would have been within them. Both must be unknown,
    // because the keyboard was refused as a whole.
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("USER20")), 0);
    EXPECT_EQ(Keycode::normalize(QStringLiteral("USER20")), "KC_NO");
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("CK_3")), 0);
    EXPECT_THROW(Keycode::deserialize(QStringLiteral("USER20"), true), Error);
    // The last slot the numbering has, 0x5F8F, still works after the failure.
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("USER15")), 0x5F80 + 15);
}

TEST_F(KeycodeRegistryTest, AScopePutsAKeyboardsRegistryInForceForItsLifetime)
{
    KeyboardKeycodeInfo older;
    older.kelo_protocol = 5;
    older.layers = 4;
    KeyboardKeycodeInfo newer = older;
    newer.kelo_protocol = 6;
    // Both registries are made up front and held by shared pointers, so the test can switch
    // between them without rebuilding either.
    const KeycodeRegistryPtr older_keycodes = make_keyboard_keycode_registry(older);
    const KeycodeRegistryPtr newer_keycodes = make_keyboard_keycode_registry(newer);

    install_keycode_registry(older_keycodes);
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("MO(1)")), 0x5101);
    {
        // The scope has to be a named variable: the registry stays in force only until the end of
        // the enclosing block. MO(1) is 0x5101 in the older numbering and 0x5221 in the newer,
        // which shows which one answers.
        KeycodeRegistryScope scope(newer_keycodes);
        EXPECT_EQ(keycode_registry_in_force(), newer_keycodes);
        EXPECT_EQ(Keycode::deserialize(QStringLiteral("MO(1)")), 0x5221);
        EXPECT_EQ(Keycode::serialize(0x5221), "MO(1)");
    }
    // The very registry that was in force before must be back, which the pointer comparison
    // checks, and not merely an equal one.
    EXPECT_EQ(keycode_registry_in_force(), older_keycodes);
    EXPECT_EQ(Keycode::serialize(0x5101), "MO(1)");
    {
        // A keyboard without a registry yet leaves the one in force alone.
        KeycodeRegistryScope scope(nullptr);
        EXPECT_EQ(keycode_registry_in_force(), older_keycodes);
    }
}

// Custom entries take the user slots in list order. The slot keeps its USERnn name, and the custom
// name is added as an alias.
TEST_F(KeycodeRegistryTest, CustomKeycodesNameTheUserSlots)
{
    const auto custom = nlohmann::ordered_json::parse(R"([
        {"name": "CK_FIRST", "title": "First custom key", "shortName": "1st"},
        {"name": "CK_SECOND", "title": "Second custom key"},
        {"title": "no name"}
    ])");
    open_keyboard(5, 4, 16, 0, custom);
    const KeycodeList& user = keycode_registry().KEYCODES_USER;
    // The list sets the number of user entries, so there are three here and not the default
    // sixteen. An item without a name still takes up its slot.
    ASSERT_EQ(user.size(), 3u);
    EXPECT_EQ(user[0]->label(), "1st");
    EXPECT_EQ(user[0]->tooltip(), "First custom key");
    EXPECT_EQ(user[0]->alias(), (QStringList{"USER00", "CK_FIRST"}));
    // Without a shortName the label falls back to the slot name, not to the title.
    EXPECT_EQ(user[1]->label(), "USER01");
    EXPECT_EQ(user[2]->alias(), QStringList{"USER02"});

    EXPECT_EQ(Keycode::deserialize(QStringLiteral("CK_SECOND")), 0x5F81);
    // Serializing gives the slot name, so a string read as CK_SECOND is written back as USER01.
    EXPECT_EQ(Keycode::serialize(0x5F81), "USER01");
    // 0x5F83 would be USER03, but only three slots are in use, so it has no name.
    EXPECT_EQ(Keycode::serialize(0x5F83), "0x5f83");
    // Custom names also work inside expressions. The 0x0200 bit is already set in 0x5F80, so the
    // modifier leaves the number at 0x5F80.
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("LSFT(CK_FIRST)")), 0x5F80 | 0x200);

    // An empty list means the default user keycodes.
    open_keyboard(6, 4, 16, 0, nlohmann::ordered_json::array());
    EXPECT_EQ(keycode_registry().KEYCODES_USER.size(), 16u);
    // The custom names went away together with the keyboard that defined them.
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("CK_SECOND")), 0);
}

// Opening a keyboard must succeed entirely or change nothing: after each failure the lookups are
// compared with those of the keyboard opened first.
TEST_F(KeycodeRegistryTest, AKeyboardTheTablesCannotNumberFailsAndLeavesTheRegistry)
{
    open_keyboard(5, 4);
    const QString before = Keycode::serialize(0x5103);

    struct FailCase {
        int protocol;
        int layers;
        int custom;
        const char* message;
    };
    // Each case goes one past what the numbering provides: 16 user slots in generation five, 64 in
    // generation six, and layers 0 to 31. The message names the first keycode that has no number.
    const FailCase cases[] = {
        {5, 4, 17, "unable to resolve qmk_id=USER16"},
        {6, 4, 65, "unable to resolve qmk_id=USER64"},
        {5, 33, 0, "unable to resolve qmk_id=MO(32)"},
    };
    for (const FailCase& c : cases) {
        nlohmann::ordered_json custom = nlohmann::ordered_json::array();
        for (int i = 0; i < c.custom; ++i)
            custom.push_back({{"name", "CK_" + std::to_string(i)}});
        try {
            // A count of 0 passes null instead of a list, so the layer case fails on its layers
            // alone.
            open_keyboard(c.protocol, c.layers, 16, 0, c.custom ? custom : nullptr);
            // Records the failure without leaving the test, so the checks on the surviving
            // registry and the remaining cases still run.
            ADD_FAILURE() << "expected an error for " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The keyboard opened before is still the one the registry describes.
        EXPECT_EQ(Keycode::protocol(), 5);
        EXPECT_EQ(Keycode::serialize(0x5103), before);
        EXPECT_EQ(keycode_registry().KEYCODES_USER.size(), 16u);
        EXPECT_EQ(Keycode::deserialize(QStringLiteral("USER03")), 0x5F83);
    }
    // Exactly as many custom keycodes as slots is fine.
    nlohmann::ordered_json sixteen = nlohmann::ordered_json::array();
    // These items have only a shortName, which is enough to label a slot.
    for (int i = 0; i < 16; ++i)
        sixteen.push_back({{"shortName", "K" + std::to_string(i)}});
    open_keyboard(5, 4, 16, 0, sixteen);
    EXPECT_EQ(Keycode::label(QStringLiteral("USER15")), "K15");
}

TEST_F(KeycodeRegistryTest, ResolveReportsAMissingName)
{
    // resolve takes names of the numbering itself. QK_MACRO is the start of the macro range in
    // generation five, the same number as M0.
    EXPECT_EQ(Keycode::resolve(QStringLiteral("QK_MACRO")), 0x5F12);
    try {
        Keycode::resolve(QStringLiteral("KC_NOPE"));
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "unable to resolve qmk_id=KC_NOPE");
    }
    // A registered name the numbering in force lacks is no keycode of this
    // keyboard: 0, and an error only when the caller asks for one.
    Keycode::create(QStringLiteral("KC_UNNUMBERED"), QStringLiteral("?"));
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("KC_UNNUMBERED")), 0);
    EXPECT_THROW(Keycode::deserialize(QStringLiteral("KC_UNNUMBERED"), true), Error);
}

// Only 6 selects the newer numbering. Negative, zero and higher values fall back to generation
// five instead of failing.
TEST_F(KeycodeRegistryTest, ProtocolsOtherThanSixUseGenerationFive)
{
    for (const int protocol : {-1, 0, 3, 5, 7}) {
        open_keyboard(protocol, 4);
        EXPECT_EQ(Keycode::deserialize(QStringLiteral("RESET")), 0x5C00) << protocol;
    }
    open_keyboard(6, 4);
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("RESET")), 0x7C00);
}

// A label with characters a web font may lack is replaced by text from the keycode's name: the
// whole name for MI_C, the part after KC_ for KC_KANA. The test is not simply for ASCII, since ▽
// is kept.
TEST_F(KeycodeRegistryTest, WebLabelsDropCharactersFontsMayLack)
{
    EXPECT_EQ(Keycode::web_label(QStringLiteral("MI_C"), QStringLiteral("ᴹᴵᴰᴵ\nC")), "MI_C");
    EXPECT_EQ(Keycode::web_label(QStringLiteral("KC_KANA"), QStringLiteral("カタカナ\nひらがな")), "KANA");
    EXPECT_EQ(Keycode::web_label(QStringLiteral("KC_TRNS"), QStringLiteral("▽")), "▽");
    EXPECT_EQ(Keycode::web_label(QStringLiteral("KC_A"), QStringLiteral("A")), "A");
}

} // namespace
} // namespace kelo::test
