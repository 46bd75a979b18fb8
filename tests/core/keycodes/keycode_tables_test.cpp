/*
 * Checks the two name-to-number keycode tables, generation 5 and generation 6, against numbers
 * written out by hand. Names pass through lookup(), which tells an absent name from one numbered
 * 0; expect_numbers() feeds it single names and expect_runs() feeds it lists whose numbers rise by
 * one. Other tests walk whole tables to compare name sets, find numbers used twice and match the
 * masked set with the names ending in "(kc)". The tests only read the tables, so they can run in
 * any order. Several totals depend on each other, so a name added to a table usually means
 * changing more than one expectation.
 */
#include "core/keycodes/keycode_tables.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <optional>
#include <vector>

namespace kelo {
namespace {

// A name and its number in generation 5 and generation 6; nullopt where the
// generation has no such name.
struct Expected {
    // The exact key in the table, including brackets and any "(kc)".
    const char* name;
    // An empty value here is itself an expectation: it equals the empty result of lookup(), so the
    // case passes only if the name is absent.
    std::optional<int> v5;
    std::optional<int> v6;
};

// Returns an optional because 0 is a real number, that of KC_NO. A plain value() call would give 0
// for a missing name as well, and the two could not be told apart.
std::optional<int> lookup(const KeycodeTable& table, const char* name)
{
    const auto it = table.kc.constFind(QString::fromLatin1(name));
    if (it == table.kc.cend())
        return std::nullopt;
    return *it;
}

// Compares optional with optional, so a missing name matches only an expected nullopt. The checks
// are non-fatal: after a mismatch the remaining cases still run, and the trace puts the name in
// the failure message.
void expect_numbers(const std::vector<Expected>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(keycodes_v5(), c.name), c.v5);
        EXPECT_EQ(lookup(keycodes_v6(), c.name), c.v6);
    }
}

TEST(KeycodeTables, BaseConstantsOfEachGeneration)
{
    // The layer-mod shift and mask belong together: generation 5 keeps 4 modifier bits (mask 0x0F,
    // shift 4), generation 6 keeps 5 (mask 0x1F, shift 5). In the MOD_ values 0x10 marks the
    // right-hand side, so MOD_RCTL is 0x10 + 0x01 = 0x11, and each QK_ modifier is the MOD_ value
    // moved up by eight bits, here 0x1100. MOD_MEH is 1 + 2 + 4 = 0x07.
    expect_numbers({
        {"QK_LAYER_TAP", 0x4000, 0x4000},
        {"QK_TO", 0x5000, 0x5200},
        {"QK_MOMENTARY", 0x5100, 0x5220},
        {"QK_DEF_LAYER", 0x5200, 0x5240},
        {"QK_TOGGLE_LAYER", 0x5300, 0x5260},
        {"QK_ONE_SHOT_LAYER", 0x5400, 0x5280},
        {"QK_ONE_SHOT_MOD", 0x5500, 0x52A0},
        {"QK_TAP_DANCE", 0x5700, 0x5700},
        {"QK_LAYER_TAP_TOGGLE", 0x5800, 0x52C0},
        {"QK_LAYER_MOD", 0x5900, 0x5000},
        {"QK_MOD_TAP", 0x6000, 0x2000},
        {"QK_MACRO", 0x5F12, 0x7700},
        {"QK_KB", 0x5F80, 0x7E00},
        {"ON_PRESS", 0x01, 0x01},
        {"QMK_LM_SHIFT", 4, 5},
        {"QMK_LM_MASK", 0x0F, 0x1F},
        {"QK_LCTL", 0x0100, 0x0100},
        {"QK_LSFT", 0x0200, 0x0200},
        {"QK_LALT", 0x0400, 0x0400},
        {"QK_LGUI", 0x0800, 0x0800},
        {"QK_RCTL", 0x1100, 0x1100},
        {"QK_RSFT", 0x1200, 0x1200},
        {"QK_RALT", 0x1400, 0x1400},
        {"QK_RGUI", 0x1800, 0x1800},
        {"MOD_LCTL", 0x01, 0x01},
        {"MOD_LSFT", 0x02, 0x02},
        {"MOD_LALT", 0x04, 0x04},
        {"MOD_LGUI", 0x08, 0x08},
        {"MOD_RCTL", 0x11, 0x11},
        {"MOD_RSFT", 0x12, 0x12},
        {"MOD_RALT", 0x14, 0x14},
        {"MOD_RGUI", 0x18, 0x18},
        {"MOD_MEH", 0x07, 0x07},
        {"MOD_HYPR", 0x0F, 0x0F},
    });
}

// First and last of every generated family, and the first name past its end.
TEST(KeycodeTables, GeneratedFamiliesFirstAndLast)
{
    // Most families are base plus index: M255 in generation 5 is 0x5F12 + 0xFF = 0x6011, which
    // already lies beyond QK_MOD_TAP at 0x6000. LT puts the layer in the second byte instead, so
    // LT3(kc) is 0x4000 + 3 * 0x100 = 0x4300, and there is room for 16 layers only. TO in
    // generation 5 starts at 0x5010, not at its base 0x5000.
    expect_numbers({
        {"M0", 0x5F12, 0x7700},
        {"M255", 0x6011, 0x77FF},
        {"M256", std::nullopt, std::nullopt},
        {"TD(0)", 0x5700, 0x5700},
        {"TD(255)", 0x57FF, 0x57FF},
        {"TD(256)", std::nullopt, std::nullopt},
        {"MO(0)", 0x5100, 0x5220},
        {"MO(3)", 0x5103, 0x5223},
        {"MO(31)", 0x511F, 0x523F},
        {"MO(32)", std::nullopt, std::nullopt},
        {"DF(0)", 0x5200, 0x5240},
        {"DF(31)", 0x521F, 0x525F},
        {"TG(0)", 0x5300, 0x5260},
        {"TG(31)", 0x531F, 0x527F},
        {"TT(3)", 0x5803, 0x52C3},
        {"TT(31)", 0x581F, 0x52DF},
        {"OSL(0)", 0x5400, 0x5280},
        {"OSL(31)", 0x541F, 0x529F},
        {"TO(0)", 0x5010, 0x5200},
        {"TO(3)", 0x5013, 0x5203},
        {"TO(15)", 0x501F, 0x520F},
        {"TO(31)", 0x501F, 0x521F},
        {"TO(32)", std::nullopt, std::nullopt},
        {"LT0(kc)", 0x4000, 0x4000},
        {"LT3(kc)", 0x4300, 0x4300},
        {"LT15(kc)", 0x4F00, 0x4F00},
        {"LT16(kc)", std::nullopt, std::nullopt},
        {"USER00", 0x5F80, 0x7E00},
        {"USER15", 0x5F8F, 0x7E0F},
        {"USER16", std::nullopt, 0x7E10},
        {"USER63", std::nullopt, 0x7E3F},
        {"USER64", std::nullopt, std::nullopt},
        // Names are exactly as written: no leading zeros, two-digit user slots.
        {"M07", std::nullopt, std::nullopt},
        {"USER1", std::nullopt, std::nullopt},
        {"MO(01)", std::nullopt, std::nullopt},
    });
}

// Generation 5 folds TO(16..31) onto TO(0..15); generation 6 numbers all 32.
TEST(KeycodeTables, ToLayersFoldInGeneration5Only)
{
    // For x = 3, TO(19) must equal TO(3) = 0x5013 in generation 5, but be 0x5203 + 16 = 0x5213 in
    // generation 6. The second check also catches names missing from generation 6, since value()
    // would give 0 for both and 0 is not 16.
    for (int x = 0; x < 16; ++x) {
        const QString low = QStringLiteral("TO(%1)").arg(x);
        const QString high = QStringLiteral("TO(%1)").arg(x + 16);
        SCOPED_TRACE(high.toStdString());
        EXPECT_EQ(keycodes_v5().kc.value(high), keycodes_v5().kc.value(low));
        EXPECT_EQ(keycodes_v6().kc.value(high), keycodes_v6().kc.value(low) + 16);
    }
}

// In generation 5 the top sixteen macros share numbers with the user slots.
TEST(KeycodeTables, Generation5MacrosOverlapUserSlots)
{
    for (int x = 0; x < 16; ++x) {
        // The overlap begins at 110 because M0 is 0x5F12 and 0x5F12 + 110 = 0x5F80, the number of
        // USER00. It ends with M125 and USER15.
        const QString macro = QStringLiteral("M%1").arg(110 + x);
        // Pads to two digits, since the table knows USER05 but not USER5.
        const QString user = QStringLiteral("USER%1").arg(x, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(macro.toStdString());
        EXPECT_EQ(keycodes_v5().kc.value(macro), 0x5F80 + x);
        EXPECT_EQ(keycodes_v5().kc.value(user), 0x5F80 + x);
        EXPECT_NE(keycodes_v6().kc.value(macro), keycodes_v6().kc.value(user));
    }
}

TEST(KeycodeTables, ProtocolSixSelectsGeneration6AndEveryOtherValueGeneration5)
{
    // Compares addresses, so the selector has to return the very same table object and not just
    // one with equal contents.
    EXPECT_EQ(&keycodes_for_protocol(6), &keycodes_v6());
    // The values just beside 6 are included to show that the choice is an exact match and not a
    // threshold: 7 gives generation 5 too.
    for (int protocol : {-1, 0, 1, 5, 7, 100}) {
        SCOPED_TRACE(protocol);
        EXPECT_EQ(&keycodes_for_protocol(protocol), &keycodes_v5());
    }
    // Without this, the address checks above would also pass if both functions returned one and
    // the same table.
    EXPECT_NE(&keycodes_v5(), &keycodes_v6());
}

// Recognises generated names by form alone. The pattern is anchored at both ends and needs digits,
// so LT3(kc) matches while LSFT(kc), LSFT_T(kc) and OSM(MOD_LSFT) do not. The index range is not
// checked: TD(999) would match as well, and it is the total size of the table that would reveal
// it.
bool is_generated(const QString& name)
{
    static const QRegularExpression generated(
        QStringLiteral(R"(^(M\d+|TD\(\d+\)|(MO|DF|TG|TT|OSL|TO)\(\d+\)|LT\d+\(kc\)|USER\d\d)$)"));
    return generated.match(name).hasMatch();
}

// Whatever is_generated() does not recognise counts as fixed. A new generated family therefore has
// to be added to that pattern, or its names will raise the count of 564.
QSet<QString> fixed_names(const KeycodeTable& table)
{
    QSet<QString> names;
    for (auto it = table.kc.cbegin(); it != table.kc.cend(); ++it) {
        if (!is_generated(it.key()))
            names.insert(it.key());
    }
    return names;
}

TEST(KeycodeTables, EachGenerationHas564FixedNamesAndTheGeneratedFamilies)
{
    // Fixed names, macros, tap dances, six layer families of 32, sixteen
    // layer-taps, then the user slots.
    const int shared = 564 + 256 + 256 + 6 * 32 + 16;
    EXPECT_EQ(fixed_names(keycodes_v5()).size(), 564);
    EXPECT_EQ(fixed_names(keycodes_v6()).size(), 564);
    // The shared part is 564 + 256 + 256 + 192 + 16 = 1284, so the tables hold 1300 and 1348
    // names. Names are counted, not numbers: TO(16) counts in generation 5 although it has the
    // number of TO(0). Together with the fixed count, this shows a generated name that is missing
    // or one too many.
    EXPECT_EQ(keycodes_v5().kc.size(), shared + 16);
    EXPECT_EQ(keycodes_v6().kc.size(), shared + 64);
}

TEST(KeycodeTables, BothGenerationsHoldTheSameNamesBesideTheExtraUserSlots)
{
    // Only the keys are compared here; the numbers may differ freely between the generations.
    const auto v5 = QSet<QString>(keycodes_v5().kc.keyBegin(), keycodes_v5().kc.keyEnd());
    const auto v6 = QSet<QString>(keycodes_v6().kc.keyBegin(), keycodes_v6().kc.keyEnd());
    QSet<QString> extra;
    for (int x = 16; x < 64; ++x)
        extra.insert(QStringLiteral("USER%1").arg(x));
    // Both differences are needed. This one finds names that only generation 6 has, while a name
    // that only generation 5 has would show up solely in the reverse difference below.
    EXPECT_EQ(v6 - v5, extra);
    EXPECT_TRUE((v5 - v6).isEmpty()) << (v5 - v6).values().join(QLatin1Char(' ')).toStdString();
}

// A run of names numbered consecutively in both generations.
struct NumberedRun {
    // Order matters: the name at index i must have the first number plus i in both generations.
    // Where either generation skips a number or changes the order, a new run has to start.
    QStringList names;
    int first_v5;
    int first_v6;
};

// Checks every name of every run against its position, so one name left out of a list makes all
// the later names of that run fail too.
void expect_runs(const std::vector<NumberedRun>& runs)
{
    for (const auto& run : runs) {
        for (int i = 0; i < run.names.size(); ++i) {
            // Kept in a local variable because lookup() takes a plain character pointer, which
            // must stay valid for both calls below.
            const std::string name = run.names[i].toStdString();
            SCOPED_TRACE(name);
            // An empty optional never equals a plain int, so a missing name fails even where the
            // expected number is 0, as for KC_NO.
            EXPECT_EQ(lookup(keycodes_v5(), name.c_str()), run.first_v5 + i);
            EXPECT_EQ(lookup(keycodes_v6(), name.c_str()), run.first_v6 + i);
        }
    }
}

// Both ends are included: a pattern of KC_F%1 from 1 to 12 gives twelve names. The pattern must
// contain %1, which is replaced by the number.
QStringList numbered(const char* pattern, int from, int to)
{
    QStringList names;
    for (int x = from; x <= to; ++x)
        names.append(QString::fromLatin1(pattern).arg(x));
    return names;
}

QStringList midi_notes()
{
    // Listed in ascending pitch, which is also the numbering order, so the entries cannot be
    // rearranged.
    const QStringList semitones = {QStringLiteral("C"),  QStringLiteral("Cs"), QStringLiteral("D"),
                                   QStringLiteral("Ds"), QStringLiteral("E"),  QStringLiteral("F"),
                                   QStringLiteral("Fs"), QStringLiteral("G"),  QStringLiteral("Gs"),
                                   QStringLiteral("A"),  QStringLiteral("As"), QStringLiteral("B")};
    QStringList names;
    // The lowest octave has no suffix: the list goes MI_C to MI_B, then MI_C_1 and so on up to
    // MI_B_5. That makes 6 * 12 = 72 names, so the last one is 71 above the first: 0x5C2F + 71 =
    // 0x5C76 in generation 5.
    for (int octave = 0; octave <= 5; ++octave) {
        for (const auto& note : semitones)
            names.append(QStringLiteral("MI_") + note + (octave ? QStringLiteral("_%1").arg(octave) : QString()));
    }
    return names;
}

// Splits at every single blank and keeps empty parts. A doubled or trailing blank would put an
// empty name into the list and move all later names up by one, so a text broken over several
// literals needs exactly one blank at each joint.
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// Every basic keycode, as runs of consecutive numbers.
TEST(KeycodeTables, BasicKeycodes)
{
    QStringList letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.append(QStringLiteral("KC_") + QLatin1Char(c));
    // These numbers follow the USB HID keyboard usages, hence KC_0 after KC_9. The letters fill
    // 0x04 to 0x1D and the digits go on at 0x1E. A run ends where a number is skipped:
    // KC_APPLICATION is 0x59 + 12 = 0x65, and KC_KP_EQUAL starts the next run at 0x67.
    expect_runs({
        {words("KC_NO KC_TRNS"), 0x00, 0x00},
        {letters, 0x04, 0x04},
        {numbered("KC_%1", 1, 9) + words("KC_0"), 0x1E, 0x1E},
        {words("KC_ENTER KC_ESCAPE KC_BSPACE KC_TAB KC_SPACE KC_MINUS KC_EQUAL KC_LBRACKET KC_RBRACKET KC_BSLASH "
               "KC_NONUS_HASH KC_SCOLON KC_QUOTE KC_GRAVE KC_COMMA KC_DOT KC_SLASH KC_CAPSLOCK"),
         0x28, 0x28},
        {numbered("KC_F%1", 1, 12), 0x3A, 0x3A},
        {words("KC_PSCREEN KC_SCROLLLOCK KC_PAUSE KC_INSERT KC_HOME KC_PGUP KC_DELETE KC_END KC_PGDOWN KC_RIGHT "
               "KC_LEFT KC_DOWN KC_UP KC_NUMLOCK KC_KP_SLASH KC_KP_ASTERISK KC_KP_MINUS KC_KP_PLUS KC_KP_ENTER"),
         0x46, 0x46},
        {numbered("KC_KP_%1", 1, 9) + words("KC_KP_0 KC_KP_DOT KC_NONUS_BSLASH KC_APPLICATION"), 0x59, 0x59},
        {words("KC_KP_EQUAL") + numbered("KC_F%1", 13, 24) + words("KC_EXEC KC_HELP"), 0x67, 0x67},
        {words("KC_SLCT KC_STOP KC_AGIN KC_UNDO KC_CUT KC_COPY KC_PSTE KC_FIND"), 0x77, 0x77},
        {words("KC__VOLUP KC__VOLDOWN KC_LCAP KC_LNUM KC_LSCR KC_KP_COMMA"), 0x80, 0x80},
        {words("KC_RO KC_KANA KC_JYEN KC_HENK KC_MHEN"), 0x87, 0x87},
        {words("KC_LANG1 KC_LANG2"), 0x90, 0x90},
        {words("KC_PWR KC_SLEP KC_WAKE KC_MUTE KC_VOLU KC_VOLD KC_MNXT KC_MPRV KC_MSTP KC_MPLY KC_MSEL KC_EJCT "
               "KC_MAIL KC_CALC KC_MYCM KC_WSCH KC_WHOM KC_WBAK KC_WFWD KC_WSTP KC_WREF KC_WFAV KC_MFFD KC_MRWD "
               "KC_BRIU KC_BRID"),
         0xA5, 0xA5},
        {words("KC_LCTRL KC_LSHIFT KC_LALT KC_LGUI KC_RCTRL KC_RSHIFT KC_RALT KC_RGUI"), 0xE0, 0xE0},
    });
}

// Apart from the base constants, no two fixed names share a number: each
// number must read back as one keycode.
TEST(KeycodeTables, EveryFixedKeycodeHasANumberOfItsOwn)
{
    // Base constants are left out because they coincide with real keycodes by design: QK_LCTL and
    // LCTL(kc) are both 0x0100. ON_PRESS is matched as a whole name, the others by their prefix.
    static const QRegularExpression constant(QStringLiteral("^(QK_|MOD_|QMK_|ON_PRESS$)"));
    for (const KeycodeTable* table : {&keycodes_v5(), &keycodes_v6()}) {
        // Maps each number to the name that claimed it, so that a clash can report both names. The
        // map starts empty for each table, as the same number may mean different things in the two
        // generations.
        QHash<int, QString> owner;
        for (const auto& name : fixed_names(*table)) {
            if (constant.match(name).hasMatch())
                continue;
            const int number = table->kc.value(name);
            EXPECT_FALSE(owner.contains(number))
                << name.toStdString() << " and " << owner.value(number).toStdString() << " share " << number;
            owner.insert(number, name);
        }
        // 34 is the number of base constants, the same ones that BaseConstantsOfEachGeneration
        // lists. The exact size also guards the pattern above: if it skipped a real keycode, the
        // map would hold fewer than 530 entries.
        EXPECT_EQ(owner.size(), 564 - 34);
    }
}

// Among the basic keycodes the generations differ only in the sixteen mouse
// keys.
TEST(KeycodeTables, BasicRangeDiffersOnlyInTheMouseKeys)
{
    QStringList differing;
    for (auto it = keycodes_v5().kc.cbegin(); it != keycodes_v5().kc.cend(); ++it) {
        const bool keycode = it.key().startsWith(QLatin1String("KC_"));
        // The range is judged by the generation 5 number. A name missing from generation 6 reads
        // as 0 there and so would be listed as differing too, unless its own number is 0.
        if (keycode && it.value() < 0x100 && keycodes_v6().kc.value(it.key()) != it.value())
            differing.append(it.key());
    }
    // Puts the names into the alphabetical order in which the expected list is written, so the
    // result does not depend on how the table is walked.
    differing.sort();
    const QStringList mouse = {
        QStringLiteral("KC_ACL0"), QStringLiteral("KC_ACL1"), QStringLiteral("KC_ACL2"), QStringLiteral("KC_BTN1"),
        QStringLiteral("KC_BTN2"), QStringLiteral("KC_BTN3"), QStringLiteral("KC_BTN4"), QStringLiteral("KC_BTN5"),
        QStringLiteral("KC_MS_D"), QStringLiteral("KC_MS_L"), QStringLiteral("KC_MS_R"), QStringLiteral("KC_MS_U"),
        QStringLiteral("KC_WH_D"), QStringLiteral("KC_WH_L"), QStringLiteral("KC_WH_R"), QStringLiteral("KC_WH_U"),
    };
    // Joined into one string each, so a failure prints both lists in full.
    EXPECT_EQ(differing.join(QLatin1Char(' ')).toStdString(), mouse.join(QLatin1Char(' ')).toStdString());
}

TEST(KeycodeTables, ShiftedKeycodesAreTheUnshiftedKeyWithShift)
{
    // Each number is 0x0200, the left shift wrapper, plus the basic key: KC_EXLM is 0x0200 + 0x1E
    // (KC_1) and KC_TILD is 0x0200 + 0x35 (KC_GRAVE). Both parts are the same in the two
    // generations, so one number serves for both.
    const std::vector<std::pair<const char*, int>> shifted = {
        {"KC_TILD", 0x0235}, {"KC_EXLM", 0x021E}, {"KC_AT", 0x021F},   {"KC_HASH", 0x0220}, {"KC_DLR", 0x0221},
        {"KC_PERC", 0x0222}, {"KC_CIRC", 0x0223}, {"KC_AMPR", 0x0224}, {"KC_ASTR", 0x0225}, {"KC_LPRN", 0x0226},
        {"KC_RPRN", 0x0227}, {"KC_UNDS", 0x022D}, {"KC_PLUS", 0x022E}, {"KC_LCBR", 0x022F}, {"KC_RCBR", 0x0230},
        {"KC_PIPE", 0x0231}, {"KC_COLN", 0x0233}, {"KC_DQUO", 0x0234}, {"KC_LT", 0x0236},   {"KC_GT", 0x0237},
        {"KC_QUES", 0x0238},
    };
    for (const auto& [name, number] : shifted) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lookup(keycodes_v5(), name), number);
        EXPECT_EQ(lookup(keycodes_v6(), name), number);
    }
}

TEST(KeycodeTables, KeycodesNumberedDifferentlyPerGeneration)
{
    // These names are listed singly because their order or spacing changes between the
    // generations, which a run cannot express. KC_ASUP, for example, comes just before KC_ASDN in
    // generation 5 (0x5C17, 0x5C18) but just after it in generation 6 (0x7C11, 0x7C10).
    expect_numbers({
        {"RESET", 0x5C00, 0x7C00},
        {"FN_MO13", 0x5F10, 0x7C77},
        {"FN_MO23", 0x5F11, 0x7C78},
        {"KC_GESC", 0x5C16, 0x7C16},
        {"KC_LSPO", 0x5CD7, 0x7C1A},
        {"KC_RSPC", 0x5CD8, 0x7C1B},
        {"KC_LCPO", 0x5CF3, 0x7C18},
        {"KC_RCPC", 0x5CF4, 0x7C19},
        {"KC_LAPO", 0x5CF5, 0x7C1C},
        {"KC_RAPC", 0x5CF6, 0x7C1D},
        {"KC_SFTENT", 0x5CD9, 0x7C1E},
        {"MAGIC_SWAP_CONTROL_CAPSLOCK", 0x5C02, 0x7000},
        {"MAGIC_UNSWAP_CONTROL_CAPSLOCK", 0x5C0B, 0x7001},
        {"MAGIC_CAPSLOCK_TO_CONTROL", 0x5C03, 0x7004},
        {"MAGIC_UNCAPSLOCK_TO_CONTROL", 0x5C0C, 0x7003},
        {"MAGIC_SWAP_LCTL_LGUI", 0x5CFA, 0x7017},
        {"MAGIC_UNSWAP_LCTL_LGUI", 0x5CFC, 0x7018},
        {"MAGIC_SWAP_RCTL_RGUI", 0x5CFB, 0x7019},
        {"MAGIC_SWAP_LALT_LGUI", 0x5C04, 0x7005},
        {"MAGIC_UNSWAP_LALT_LGUI", 0x5C0D, 0x7006},
        {"MAGIC_SWAP_RALT_RGUI", 0x5C05, 0x7007},
        {"MAGIC_UNSWAP_RALT_RGUI", 0x5C0E, 0x7008},
        {"MAGIC_SWAP_ALT_GUI", 0x5C0A, 0x7014},
        {"MAGIC_UNSWAP_ALT_GUI", 0x5C13, 0x7015},
        {"MAGIC_TOGGLE_ALT_GUI", 0x5C15, 0x7016},
        {"MAGIC_NO_GUI", 0x5C06, 0x700A},
        {"MAGIC_UNNO_GUI", 0x5C0F, 0x7009},
        {"MAGIC_SWAP_GRAVE_ESC", 0x5C07, 0x700C},
        {"MAGIC_UNSWAP_GRAVE_ESC", 0x5C10, 0x700D},
        {"MAGIC_SWAP_BACKSLASH_BACKSPACE", 0x5C08, 0x700E},
        {"MAGIC_UNSWAP_BACKSLASH_BACKSPACE", 0x5C11, 0x700F},
        {"MAGIC_HOST_NKRO", 0x5C09, 0x7011},
        {"MAGIC_UNHOST_NKRO", 0x5C12, 0x7012},
        {"MAGIC_TOGGLE_NKRO", 0x5C14, 0x7013},
        {"MAGIC_EE_HANDS_LEFT", 0x5D01, 0x701E},
        {"MAGIC_EE_HANDS_RIGHT", 0x5D02, 0x701F},
        {"CLICKY_TOGGLE", 0x5C20, 0x748A},
        {"KC_ASDN", 0x5C18, 0x7C10},
        {"KC_ASUP", 0x5C17, 0x7C11},
        {"KC_ASRP", 0x5C19, 0x7C12},
        {"KC_ASON", 0x5C1B, 0x7C13},
        {"KC_ASOFF", 0x5C1C, 0x7C14},
        {"KC_ASTG", 0x5C1A, 0x7C15},
        {"BL_TOGG", 0x5CBF, 0x7802},
        {"BL_STEP", 0x5CC0, 0x7805},
        {"BL_BRTG", 0x5CC1, 0x7806},
        {"BL_ON", 0x5CBB, 0x7800},
        {"BL_OFF", 0x5CBC, 0x7801},
        {"BL_INC", 0x5CBE, 0x7804},
        {"BL_DEC", 0x5CBD, 0x7803},
        {"MI_ALLOFF", 0x5CB0, 0x7185},
    });
}

TEST(KeycodeTables, RunsTakeConsecutiveNumbersInListedOrder)
{
    // Some runs are split only because of generation 6. The mouse keys are unbroken from 0xF0 to
    // 0xFF in generation 5, but in generation 6 KC_BTN5 is 0xCD + 8 = 0xD5 and KC_WH_U follows at
    // 0xD9. Likewise MI_TRNSU is 0x7165 and MI_VEL_1 is 0x7167, so the velocities need a run of
    // their own.
    const std::vector<NumberedRun> runs = {
        {words("MAGIC_UNSWAP_RCTL_RGUI MAGIC_SWAP_CTL_GUI MAGIC_UNSWAP_CTL_GUI MAGIC_TOGGLE_CTL_GUI"), 0x5CFD, 0x701A},
        {words("AU_ON AU_OFF AU_TOG"), 0x5C1D, 0x7480},
        {words("CLICKY_UP CLICKY_DOWN CLICKY_RESET MU_ON MU_OFF MU_TOG MU_MOD"), 0x5C23, 0x748D},
        {words("HPT_ON HPT_OFF HPT_TOG HPT_RST HPT_FBK HPT_BUZ HPT_MODI HPT_MODD HPT_CONT HPT_CONI HPT_COND HPT_DWLI "
               "HPT_DWLD"),
         0x5CE6, 0x7C40},
        {words("CMB_ON CMB_OFF CMB_TOG"), 0x5CF7, 0x7C50},
        {words("RGB_TOG RGB_MOD RGB_RMOD RGB_HUI RGB_HUD RGB_SAI RGB_SAD RGB_VAI RGB_VAD RGB_SPI RGB_SPD RGB_M_P "
               "RGB_M_B RGB_M_R RGB_M_SW RGB_M_SN RGB_M_K RGB_M_X RGB_M_G RGB_M_T"),
         0x5CC2, 0x7820},
        {words("RM_ON RM_OFF RM_TOGG RM_NEXT RM_PREV RM_HUEU RM_HUED RM_SATU RM_SATD RM_VALU RM_VALD RM_SPDU RM_SPDD"),
         0x9990, 0x7840},
        {words("DYN_REC_START1 DYN_REC_START2 DYN_REC_STOP DYN_MACRO_PLAY1 DYN_MACRO_PLAY2"), 0x5D03, 0x7C53},
        {midi_notes(), 0x5C2F, 0x7103},
        {words("MI_OCT_N2 MI_OCT_N1") + numbered("MI_OCT_%1", 0, 7) + words("MI_OCTD MI_OCTU") +
             words("MI_TRNS_N6 MI_TRNS_N5 MI_TRNS_N4 MI_TRNS_N3 MI_TRNS_N2 MI_TRNS_N1") + numbered("MI_TRNS_%1", 0, 6) +
             words("MI_TRNSD MI_TRNSU"),
         0x5C77, 0x714B},
        {numbered("MI_VEL_%1", 1, 10) + words("MI_VELD MI_VELU") + numbered("MI_CH%1", 1, 16) + words("MI_CHD MI_CHU"),
         0x5C92, 0x7167},
        {words("MI_SUS MI_PORT MI_SOST MI_SOFT MI_LEG MI_MOD MI_MODSD MI_MODSU MI_BENDD MI_BENDU"), 0x5CB1, 0x7186},
        {words("KC_MS_U KC_MS_D KC_MS_L KC_MS_R KC_BTN1 KC_BTN2 KC_BTN3 KC_BTN4 KC_BTN5"), 0xF0, 0xCD},
        {words("KC_WH_U KC_WH_D KC_WH_L KC_WH_R KC_ACL0 KC_ACL1 KC_ACL2"), 0xF9, 0xD9},
    };
    expect_runs(runs);
}

// The last numbers the runs reach, as stated for each generation.
TEST(KeycodeTables, RunsEndWhereStated)
{
    // Written as literals and not computed from the lists, so a name wrongly added to or dropped
    // from both a table and its run still shows up here. MI_CHU, for instance, is the 30th name of
    // its run: 0x5C92 + 29 = 0x5CAF.
    expect_numbers({
        {"MAGIC_TOGGLE_CTL_GUI", 0x5D00, 0x701D},
        {"AU_TOG", 0x5C1F, 0x7482},
        {"MU_MOD", 0x5C29, 0x7493},
        {"HPT_DWLD", 0x5CF2, 0x7C4C},
        {"CMB_TOG", 0x5CF9, 0x7C52},
        {"RGB_M_T", 0x5CD5, 0x7833},
        {"RM_SPDD", 0x999C, 0x784C},
        {"DYN_MACRO_PLAY2", 0x5D07, 0x7C57},
        {"MI_B_5", 0x5C76, 0x714A},
        {"MI_TRNSU", 0x5C91, 0x7165},
        {"MI_CHU", 0x5CAF, 0x7184},
        {"MI_BENDU", 0x5CBA, 0x718F},
        {"KC_BTN5", 0xF8, 0xD5},
        {"KC_ACL2", 0xFF, 0xDF},
    });
}

// Keeps duplicates: names that share a number each contribute an entry.
std::vector<int> numbers_of(const KeycodeTable& table)
{
    std::vector<int> numbers;
    for (int number : table.kc)
        numbers.push_back(number);
    return numbers;
}

// The tables are keyed by name, so asking whether a number is in use means searching all the
// values. Each call copies them first, which is acceptable for the handful of numbers tested here.
bool named(const KeycodeTable& table, int number)
{
    const auto numbers = numbers_of(table);
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

TEST(KeycodeTables, UnnamedGapsOfGeneration6)
{
    // 0x7166 lies between MI_TRNSU and MI_VEL_1, and 0xD6 to 0xD8 lie between KC_BTN5 and KC_WH_U.
    // 0xFF is free because the mouse keys, which reach it in generation 5, end at 0xDF in
    // generation 6.
    for (int gap : {0x7166, 0xD6, 0xD7, 0xD8, 0xFF}) {
        SCOPED_TRACE(gap);
        EXPECT_FALSE(named(keycodes_v6(), gap));
    }
    // Their neighbours are named, so the gaps are not just the table's edges.
    for (int neighbour : {0x7165, 0x7167, 0xD5, 0xD9, 0xDF})
        EXPECT_TRUE(named(keycodes_v6(), neighbour)) << neighbour;
    // Generation 5 names 0xFF: KC_ACL2, the one number at the top of the
    // basic range.
    EXPECT_EQ(keycodes_v5().kc.key(0xFF, QString()), QStringLiteral("KC_ACL2"));
}

// Wrapper, its number, the mod-tap on the same modifiers, and the mod-tap's
// number in each generation.
struct MaskedPair {
    // Null where a modifier set has a mod-tap but no wrapper, so it has to be tested before use.
    const char* wrapper;
    // One field is enough, because the wrappers have the same number in both generations; only the
    // mod-tap base moves.
    int number;
    const char* mod_tap;
    int mod_tap_v5;
    int mod_tap_v6;
};

const std::vector<MaskedPair>& masked_pairs()
{
    // A mod-tap is the wrapper's number added to QK_MOD_TAP, 0x6000 or 0x2000: LSFT_T(kc) is
    // 0x6200 or 0x2200. Combined sets add their modifiers, so LCA(kc) is 0x0100 + 0x0400 = 0x0500.
    // The names do not always correspond: the partner of HYPR(kc) is ALL_T(kc). The list is
    // static, so the returned reference stays valid.
    static const std::vector<MaskedPair> pairs = {
        {"LCTL(kc)", 0x0100, "LCTL_T(kc)", 0x6100, 0x2100}, {"LSFT(kc)", 0x0200, "LSFT_T(kc)", 0x6200, 0x2200},
        {"LALT(kc)", 0x0400, "LALT_T(kc)", 0x6400, 0x2400}, {"LGUI(kc)", 0x0800, "LGUI_T(kc)", 0x6800, 0x2800},
        {"RCTL(kc)", 0x1100, "RCTL_T(kc)", 0x7100, 0x3100}, {"RSFT(kc)", 0x1200, "RSFT_T(kc)", 0x7200, 0x3200},
        {"RALT(kc)", 0x1400, "RALT_T(kc)", 0x7400, 0x3400}, {"RGUI(kc)", 0x1800, "RGUI_T(kc)", 0x7800, 0x3800},
        {"C_S(kc)", 0x0300, "C_S_T(kc)", 0x6300, 0x2300},   {"LCA(kc)", 0x0500, "LCA_T(kc)", 0x6500, 0x2500},
        {"LCG(kc)", 0x0900, "LCG_T(kc)", 0x6900, 0x2900},   {"LSA(kc)", 0x0600, "LSA_T(kc)", 0x6600, 0x2600},
        {"SGUI(kc)", 0x0A00, "SGUI_T(kc)", 0x6A00, 0x2A00}, {"LCAG(kc)", 0x0D00, "LCAG_T(kc)", 0x6D00, 0x2D00},
        {"RCG(kc)", 0x1900, "RCG_T(kc)", 0x7900, 0x3900},   {"MEH(kc)", 0x0700, "MEH_T(kc)", 0x6700, 0x2700},
        {"HYPR(kc)", 0x0F00, "ALL_T(kc)", 0x6F00, 0x2F00},  {nullptr, 0, "RCAG_T(kc)", 0x7D00, 0x3D00},
    };
    return pairs;
}

TEST(KeycodeTables, ModifierWrappersAndModTaps)
{
    for (const auto& pair : masked_pairs()) {
        SCOPED_TRACE(pair.mod_tap);
        // RCAG_T(kc) has no wrapper, so only its mod-tap is checked.
        if (pair.wrapper) {
            EXPECT_EQ(lookup(keycodes_v5(), pair.wrapper), pair.number);
            EXPECT_EQ(lookup(keycodes_v6(), pair.wrapper), pair.number);
        }
        EXPECT_EQ(lookup(keycodes_v5(), pair.mod_tap), pair.mod_tap_v5);
        EXPECT_EQ(lookup(keycodes_v6(), pair.mod_tap), pair.mod_tap_v6);
    }
}

TEST(KeycodeTables, MaskedSetHoldsTheOuterNumbersOfEachGeneration)
{
    QSet<int> v5;
    QSet<int> v6;
    for (const auto& pair : masked_pairs()) {
        if (pair.wrapper) {
            v5.insert(pair.number);
            v6.insert(pair.number);
        }
        v5.insert(pair.mod_tap_v5);
        v6.insert(pair.mod_tap_v6);
    }
    // The sixteen layer-taps are masked as well, from LT0(kc) at 0x4000 to LT15(kc) at 0x4F00,
    // with the same numbers in both generations.
    for (int layer = 0; layer < 16; ++layer) {
        v5.insert(0x4000 + layer * 0x100);
        v6.insert(0x4000 + layer * 0x100);
    }
    // 17 wrappers, 18 mod-taps and 16 layer-taps make 51. A smaller set would mean that two of the
    // expected numbers coincide.
    EXPECT_EQ(v5.size(), 51);
    EXPECT_EQ(keycodes_v5().masked, v5);
    EXPECT_EQ(keycodes_v6().masked, v6);

    // And they are exactly the numbers of the names ending in "(kc)", each
    // with a free low byte for the inner keycode.
    for (const KeycodeTable* table : {&keycodes_v5(), &keycodes_v6()}) {
        QSet<int> outer;
        for (auto it = table->kc.cbegin(); it != table->kc.cend(); ++it) {
            if (it.key().endsWith(QLatin1String("(kc)")))
                outer.insert(it.value());
        }
        EXPECT_EQ(table->masked, outer);
        // The inner keycode goes into the low byte: LSFT(kc) at 0x0200 around KC_A at 0x04 gives
        // 0x0204. An outer number with low bits set would mix with it.
        for (int number : table->masked)
            EXPECT_EQ(number & 0xFF, 0) << number;
    }
}

TEST(KeycodeTables, OneShotModifiersCarryTheirModifierSet)
{
    // Each number is QK_ONE_SHOT_MOD plus the combined MOD_ bits. MOD_RCTL|MOD_RSFT is 0x11 | 0x12
    // = 0x13, since the right-hand bit is shared, which gives 0x5513 and 0x52B3. The full
    // right-hand set, 0x1F, is the highest value: 0x551F and 0x52BF.
    expect_numbers({
        {"OSM(MOD_LSFT)", 0x5502, 0x52A2},
        {"OSM(MOD_LCTL)", 0x5501, 0x52A1},
        {"OSM(MOD_LALT)", 0x5504, 0x52A4},
        {"OSM(MOD_LGUI)", 0x5508, 0x52A8},
        {"OSM(MOD_RSFT)", 0x5512, 0x52B2},
        {"OSM(MOD_RCTL)", 0x5511, 0x52B1},
        {"OSM(MOD_RALT)", 0x5514, 0x52B4},
        {"OSM(MOD_RGUI)", 0x5518, 0x52B8},
        {"OSM(MOD_LCTL|MOD_LSFT)", 0x5503, 0x52A3},
        {"OSM(MOD_LCTL|MOD_LALT)", 0x5505, 0x52A5},
        {"OSM(MOD_LCTL|MOD_LGUI)", 0x5509, 0x52A9},
        {"OSM(MOD_LSFT|MOD_LALT)", 0x5506, 0x52A6},
        {"OSM(MOD_LSFT|MOD_LGUI)", 0x550A, 0x52AA},
        {"OSM(MOD_LALT|MOD_LGUI)", 0x550C, 0x52AC},
        {"OSM(MOD_RCTL|MOD_RSFT)", 0x5513, 0x52B3},
        {"OSM(MOD_RCTL|MOD_RALT)", 0x5515, 0x52B5},
        {"OSM(MOD_RCTL|MOD_RGUI)", 0x5519, 0x52B9},
        {"OSM(MOD_RSFT|MOD_RALT)", 0x5516, 0x52B6},
        {"OSM(MOD_RSFT|MOD_RGUI)", 0x551A, 0x52BA},
        {"OSM(MOD_RALT|MOD_RGUI)", 0x551C, 0x52BC},
        {"OSM(MOD_LCTL|MOD_LSFT|MOD_LGUI)", 0x550B, 0x52AB},
        {"OSM(MOD_LCTL|MOD_LALT|MOD_LGUI)", 0x550D, 0x52AD},
        {"OSM(MOD_LSFT|MOD_LALT|MOD_LGUI)", 0x550E, 0x52AE},
        {"OSM(MOD_RCTL|MOD_RSFT|MOD_RGUI)", 0x551B, 0x52BB},
        {"OSM(MOD_RCTL|MOD_RALT|MOD_RGUI)", 0x551D, 0x52BD},
        {"OSM(MOD_RSFT|MOD_RALT|MOD_RGUI)", 0x551E, 0x52BE},
        {"OSM(MOD_MEH)", 0x5507, 0x52A7},
        {"OSM(MOD_HYPR)", 0x550F, 0x52AF},
        {"OSM(MOD_RCTL|MOD_RSFT|MOD_RALT)", 0x5517, 0x52B7},
        {"OSM(MOD_RCTL|MOD_RSFT|MOD_RALT|MOD_RGUI)", 0x551F, 0x52BF},
        // Only the spellings the registry uses are names.
        {"OSM(MOD_LSFT|MOD_LCTL)", std::nullopt, std::nullopt},
    });
}

TEST(KeycodeTables, RepeatedCallsReturnTheSameUnchangedTable)
{
    const KeycodeTable& first = keycodes_v5();
    // These two are copies while first is a reference, so the comparisons after the further calls
    // would notice a table that had been refilled or altered in place.
    const auto kc = first.kc;
    const auto masked = first.masked;
    EXPECT_EQ(&keycodes_v5(), &first);
    EXPECT_EQ(keycodes_v5().kc, kc);
    EXPECT_EQ(keycodes_v5().masked, masked);
}

} // namespace
} // namespace kelo
