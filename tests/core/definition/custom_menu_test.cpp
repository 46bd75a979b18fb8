// Keyboard-specific menus of VIA v3 definitions: the parser over the corpus
// and over broken menus, and the showIf conditions.

#include "core/definition/custom_menu.h"
#include "core/definition/show_if.h"
#include "support/qt_print.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

#include <map>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;

// Parses into ordered JSON, so menus and controls reach the parser in the order the file lists
// them. A file that is not valid JSON makes the parse throw, which fails the calling test.
Json corpus_definition(const QString& file)
{
    return Json::parse(test::read_data(QStringLiteral("corpus/definitions-v3/") + file).toStdString());
}

// The expected totals for one corpus file, whose name is relative to the definitions-v3 folder.
// The totals are plain int, so the tests cast the container sizes before comparing.
struct CorpusCase {
    const char* file;
    int menus;
    int controls;
};

// Menu objects and controls of each corpus definition that has menus,
// counted in the files themselves.
const CorpusCase CORPUS[] = {
    {"binepad__bnk9__bnk9.json", 1, 13},
    {"cipulot__ec_60x__ec_60x_matrix.json", 7, 225},
    {"cipulot__ec_constellation__ec_constellation.json", 6, 213},
    {"cipulot__ec_typek__ec_typek_advanced.json", 8, 229},
    {"cipulot__hybrid_is0gr__hybrid_is0gr.json", 7, 218},
    {"jaykeeb__kamigakushi__kamigakushi.json", 1, 4},
    {"keychron__c1_pro_v2__c1_pro_v2_ansi_rgb.json", 1, 4},
    {"keychron__q0__base.json", 1, 4},
    {"keychron__q12__iso_encoder.json", 1, 4},
    {"keychron__q5__iso.json", 1, 4},
    {"keychron__q6__ansi.json", 1, 4},
    {"keychron__q9__iso_encoder.json", 1, 4},
    {"keychron__v2__jis_encoder.json", 1, 4},
    {"keychron__v5__ansi.json", 1, 4},
    {"keychron__v7__ansi.json", 1, 4},
    {"monsgeek__m6__m6.json", 1, 4},
    {"qvex__lynepad2__lynepad2.json", 1, 3},
    {"viktus__minne__minne.json", 1, 4},
    {"wilba_tech__rama_works_kara__rama_works_kara.json", 1, 15},
    {"wilba_tech__wt60_a__wt60_a.json", 1, 5},
    {"wilba_tech__wt65_b__wt65_b.json", 1, 5},
    {"wilba_tech__wt65_c__wt65_c.json", 1, 15},
    {"work_louder__numpad.json", 1, 8},
};

// Compares the number of menus and controls parsed from each listed file with the totals in the
// table.
TEST(CustomMenuCorpus, EveryMenuAndControlOfTheCorpusIsUnderstood)
{
    for (const CorpusCase& c : CORPUS) {
        // Names the file in a failure, as the expectations below are the same for every row.
        SCOPED_TRACE(c.file);
        const CustomMenus menus = parse_custom_menus(corpus_definition(QString::fromLatin1(c.file)));
        EXPECT_EQ(static_cast<int>(menus.menus.size()), c.menus);
        EXPECT_EQ(static_cast<int>(menus.controls.size()), c.controls);
        // The problem list must be empty as well, so that the parser cannot drop something and
        // report it while the totals happen to agree.
        EXPECT_EQ(menus.problems, QStringList());
    }
}

// Guards the CORPUS table against going stale. It parses every file of the folder and counts those
// with menus, and the 23 found must match the 23 rows above. A new corpus file with menus
// therefore needs a row there and a new count here.
TEST(CustomMenuCorpus, TwentyThreeOfTheV3DefinitionsHaveMenus)
{
    const QDir folder(test::data_path(QStringLiteral("corpus/definitions-v3")));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // QDir returns an empty list for a folder that does not exist, so a missing or partial corpus
    // stops the test here instead of giving a misleading menu count.
    ASSERT_EQ(files.size(), 126);
    int with_menus = 0;
    for (const QString& file : files)
        with_menus += parse_custom_menus(corpus_definition(file)).empty() ? 0 : 1;
    EXPECT_EQ(with_menus, 23);
}

// Follows single controls of one large definition down to the bytes and sizes used on the wire,
// which the totals above cannot show.
TEST(CustomMenuCorpus, ControlsOfTheMagneticSwitchMenuKeepTheirWireForm)
{
    const CustomMenus menus =
        parse_custom_menus(corpus_definition(QStringLiteral("cipulot__ec_60x__ec_60x_matrix.json")));
    const CustomControl* threshold = menus.find(QStringLiteral("id_apc_actuation_threshold"));
    // find returns a pointer that is null for an unknown name, so the test must stop here before
    // it is dereferenced. The same holds for each lookup below.
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(threshold->type, CustomControlType::Range);
    // Two bytes, 0 and 14: the channel and then the value id, in the order of the control's
    // content list.
    EXPECT_EQ(threshold->address(), QByteArray::fromHex("000e"));
    // The maximum decides the size: 1023 is more than 255, the most one byte holds, so the value
    // takes two bytes.
    EXPECT_EQ(threshold->value_size(), 2); // 1 to 1023
    EXPECT_EQ(threshold->minimum, 1);
    EXPECT_EQ(threshold->maximum, 1023);
    // Inside the group shown only in APC mode.
    ASSERT_EQ(threshold->conditions.size(), 1u);
    // The condition belongs to the enclosing group, yet the control carries it, so its visibility
    // can be judged without walking back up the menu.
    EXPECT_EQ(threshold->conditions[0].text(), QStringLiteral("{id_actuation_mode} == 0"));

    const CustomControl* offset = menus.find(QStringLiteral("id_rt_actuation_offset"));
    ASSERT_NE(offset, nullptr);
    // Also a range, but one that fits in a single byte, the other side of the size rule checked on
    // the threshold.
    EXPECT_EQ(offset->value_size(), 1);

    const CustomControl* mode = menus.find(QStringLiteral("id_actuation_mode"));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->choices.size(), 2u);
    // A choice pairs its text with the value that is sent, here 1 for the second entry.
    EXPECT_EQ(mode->choices[1], std::make_pair(QStringLiteral("Rapid Trigger"), 1));

    const CustomControl* save = menus.find(QStringLiteral("id_save_threshold_data"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->type, CustomControlType::Button);
    // A button has no state to ask the keyboard for; it only has the bytes to send when it is
    // pressed.
    EXPECT_FALSE(save->readable());
    // Built from a count and a character, because a string literal "\0" would be read up to its
    // first zero and give an empty array.
    EXPECT_EQ(save->press, QByteArray(1, '\0'));
}

// Covers values that are not a single number: a toggle whose two states are byte strings, and
// keycodes whose address is followed by extra bytes.
TEST(CustomMenuCorpus, TogglesOfSeveralBytesAndKeycodesWithExtraBytes)
{
    const CustomMenus kara =
        parse_custom_menus(corpus_definition(QStringLiteral("wilba_tech__rama_works_kara__rama_works_kara.json")));
    const CustomControl* indicator = kara.find(QStringLiteral("id_caps_lock_indicator_row_col"));
    ASSERT_NE(indicator, nullptr);
    // The off and on states are kept as the bytes written in the definition, and value_size
    // follows their length. Both are two bytes here, so a reply of two bytes can be matched
    // against either.
    EXPECT_EQ(indicator->off, QByteArray::fromHex("ff00"));
    EXPECT_EQ(indicator->on, QByteArray::fromHex("fe00"));
    EXPECT_EQ(indicator->value_size(), 2);

    const CustomMenus ec = parse_custom_menus(corpus_definition(QStringLiteral("cipulot__ec_60x__ec_60x_matrix.json")));
    int with_extra = 0;
    for (const CustomControl& control : ec.controls) {
        if (control.type == CustomControlType::Keycode && !control.extra.isEmpty()) {
            ++with_extra;
            // Three bytes are counted ahead of the extra bytes, and the value follows them; the
            // sum must fit in a report of 32 bytes. The parser refuses a control that breaks this,
            // see "too long for a report" below.
            EXPECT_LE(3 + control.extra.size() + control.value_size(), 32);
        }
    }
    // Without this the loop would also pass if no keycode with extra bytes had been found, and the
    // size check would have tested nothing.
    EXPECT_GT(with_extra, 0);
}

// Wraps one control in menu "M" and section "S", which is why the expected problems below start
// with "M / S". The stock menu name comes first, so the parser must step over a plain string and
// the custom menu sits at index 1.
Json menu_with(const Json& control)
{
    return Json{
        {"menus",
         Json::array({"qmk_rgblight",
                      Json{{"label", "M"},
                           {"content", Json::array({Json{{"label", "S"}, {"content", Json::array({control})}}})}}})}};
}

// Builds a control labelled "C". Null options mean that the member is left out altogether, not
// written as null, which is what the cases about missing options rely on.
Json control(const char* type, Json content, Json options = nullptr)
{
    Json c{{"label", "C"}, {"type", type}, {"content", std::move(content)}};
    if (!options.is_null())
        c["options"] = std::move(options);
    return c;
}

// Each case breaks a control in one way and expects exactly one problem, starting with the path of
// labels to it. The parser must carry on with the next control.
TEST(CustomMenuParser, ABrokenControlIsLeftOutAndNamedWhileTheRestLoads)
{
    // The text in what only names the case in a failure; problem is the whole expected message.
    struct Case {
        const char* what;
        Json control;
        const char* problem;
    };
    // The arrays are spelled out with Json::array because nlohmann turns a braced list of pairs
    // that start with a string into an object: {{"A", 256}} would become {"A": 256} and not a list
    // holding one choice. Positions in the messages count from 1, as in "dropdown option 2" and
    // "item 1". The 28 extra bytes of the long keycode make 31 with the three bytes before them,
    // which leaves room for one byte only.
    const Case cases[] = {
        {"unknown type", control("slider", Json::array({"id_x", 0, 1})), "M / S / C: its type \"slider\" is unknown"},
        {"no type text", Json{{"label", "C"}, {"type", 3}, {"content", Json::array({"id_x", 0, 1})}},
         "M / S / C: it has no type"},
        {"short content", control("toggle", Json::array({"id_x", 0})),
         "M / S / C: its content is not [name, channel, value id, ...]"},
        {"channel too big", control("toggle", Json::array({"id_x", 300, 1})),
         "M / S / C: its channel is not a number from 0 to 255"},
        {"negative extra", control("keycode", Json::array({"id_x", 0, 1, -1})),
         "M / S / C: an extra byte is not a number from 0 to 255"},
        {"empty name", control("toggle", Json::array({"", 0, 1})), "M / S / C: its value has no name"},
        {"range without bounds", control("range", Json::array({"id_x", 0, 1})),
         "M / S / C: a range needs options [minimum, maximum]"},
        {"range upside down", control("range", Json::array({"id_x", 0, 1}), Json::array({9, 2})),
         "M / S / C: its bounds are not within 0 to 65535 in order"},
        {"dropdown option", control("dropdown", Json::array({"id_x", 0, 1}), Json::array({"A", 7})),
         "M / S / C: dropdown option 2 is neither a text nor [text, value]"},
        {"dropdown value", control("dropdown", Json::array({"id_x", 0, 1}), Json::array({Json::array({"A", 256})})),
         "M / S / C: a dropdown value is not a number from 0 to 255"},
        {"toggle sizes", control("toggle", Json::array({"id_x", 0, 1}), Json::array({Json::array({1, 2}), 3})),
         "M / S / C: a toggle's off and on must differ and be as long"},
        {"button without value", control("button", Json::array({"id_x", 0, 1})),
         "M / S / C: a button needs options [value]"},
        {"too long for a report",
         control("keycode", Json::array({"id_x", 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                         20, 21, 22, 23, 24, 25, 26, 27, 28})),
         "M / S / C: its request does not fit in one report"},
        {"bad showIf",
         [] {
             Json c = control("toggle", Json::array({"id_x", 0, 1}));
             // The condition reads "==" from the eighth and ninth characters, so the rest, "= 1",
             // begins at the tenth. Positions in this message count from 1.
             c["showIf"] = "{id_y} === 1";
             return c;
         }(),
         "M / S / C: its showIf does not parse (unexpected \"= 1\" at 10)"},
        {"not an object", Json::array({1, 2}), "M / S / item 1: it is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document for each case, so that the control added below does not pile up from
        // one case to the next.
        Json document = menu_with(c.control);
        // A good control after the broken one still loads.
        document["menus"][1]["content"][0]["content"].push_back(control("toggle", Json::array({"id_good", 0, 9})));
        const CustomMenus menus = parse_custom_menus(document);
        // One control left means that the broken one is gone and the good one stayed. It must be
        // an assertion, as controls[0] is read next.
        ASSERT_EQ(menus.controls.size(), 1u);
        EXPECT_EQ(menus.controls[0].name, QStringLiteral("id_good"));
        // Compares the whole list, so a second message about the same control would fail too.
        EXPECT_EQ(menus.problems, QStringList{QString::fromUtf8(c.problem)});
    }
}

// Shows how far a fault reaches: a broken menu is dropped whole, while a broken section is dropped
// and its menu still counts as loaded. A "menus" member that is not a list gives no menus and no
// problem.
TEST(CustomMenuParser, BrokenMenusAndGroups)
{
    struct Case {
        const char* what;
        Json menus;
        int loaded_menus;
        QStringList problems;
    };
    // An item without a label is named by its position from 1, as in "menu 1". The condition "{x}
    // &&" fails at its end, where the right side of the operator is missing.
    const Case cases[] = {
        {"menu without content", Json::array({Json{{"label", "A"}}}), 0, {"A: it has no content list"}},
        {"menu of a number", Json::array({5}), 0, {"menu 1: it is neither a stock menu name nor a menu"}},
        {"menu with a bad showIf",
         Json::array({Json{{"label", "A"}, {"showIf", "{x} &&"}, {"content", Json::array()}}}),
         0,
         {"A: its showIf does not parse (the condition ends where a value was expected)"}},
        {"section without content",
         Json::array({Json{{"label", "A"}, {"content", Json::array({Json{{"label", "S"}}})}}}),
         1,
         {"A / S: it has neither a type nor a content list"}},
        {"menus not a list", Json("qmk_rgblight"), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CustomMenus menus = parse_custom_menus(Json{{"menus", c.menus}});
        EXPECT_EQ(static_cast<int>(menus.menus.size()), c.loaded_menus);
        EXPECT_EQ(menus.problems, c.problems);
    }
}

// A definition far beyond the limit must neither fail as a whole nor fill the problem list with
// one message per control.
TEST(CustomMenuParser, TenThousandControlsLoadUpToTheLimitAndSayHowManyWereLeftOut)
{
    Json section{{"label", "S"}, {"content", Json::array()}};
    // The names differ and the value id wraps at 256 to stay within a byte, so only the limit can
    // cause a control to be refused.
    for (int i = 0; i < 10000; ++i)
        section["content"].push_back(control("toggle", Json::array({"id_" + std::to_string(i), 0, i % 256})));
    const Json document{{"menus", Json::array({Json{{"label", "Big"}, {"content", Json::array({section})}}})}};
    const CustomMenus menus = parse_custom_menus(document);
    // The limit is 1024, and the messages below contain that number as text, so a change of the
    // constant needs a change there as well.
    EXPECT_EQ(static_cast<int>(menus.controls.size()), CUSTOM_CONTROLS_MAX);
    // Two messages stand for all that is missing: one names the control at which loading stopped,
    // the other gives the count, 10000 - 1024 = 8976.
    EXPECT_EQ(
        menus.problems,
        (QStringList{QStringLiteral("Big / S / C: more than 1024 controls; this one and every later one are left out"),
                     QStringLiteral("8976 controls past the first 1024 are left out")}));
}

TEST(CustomMenuParser, GroupsNestedTooDeepAreLeftOut)
{
    Json inner = control("toggle", Json::array({"id_deep", 0, 1}));
    // Each pass wraps the control in one more group without a label. Twelve groups are well past
    // the limit of 8 levels.
    for (int i = 0; i < 12; ++i)
        inner = Json{{"content", Json::array({inner})}};
    const CustomMenus menus =
        parse_custom_menus(Json{{"menus", Json::array({Json{{"label", "A"}, {"content", Json::array({inner})}}})}});
    EXPECT_TRUE(menus.controls.empty());
    ASSERT_EQ(menus.problems.size(), 1);
    // Only the end of the message is compared, as it starts with the path of the groups. There is
    // one problem, so the levels below the cut add none of their own.
    EXPECT_TRUE(menus.problems[0].endsWith(QStringLiteral("groups nested deeper than 8 levels")))
        << menus.problems[0].toStdString();
}

// Runs parse and evaluate together. The lookup stands in for the values read from a keyboard.
TEST(ShowIf, EvaluatesComparisonsAndLogic)
{
    const std::map<QString, int64_t> values = {{"a", 1}, {"b", 0}, {"effect", 24}, {"id_x.0", 254}};
    // An unknown name gives 0, which the "{unknown} == 0" case depends on. Both branches convert
    // to int64_t, so that is the type the lambda returns.
    const auto lookup = [&values](const QString& name) {
        const auto it = values.find(name);
        return it == values.end() ? 0 : it->second;
    };
    // A bare value counts as false when it is 0, hence "!{b}" is true. The two mixed cases show
    // the precedence: true || (false && false) is true, but (true || false) && false is false. The
    // name "id_x.0" is looked up whole, with its suffix.
    const std::pair<const char*, bool> cases[] = {
        {"{a} == 1", true},
        {"{a} != 1", false},
        {"{b} == 0 && {a} == 1", true},
        {"{b} == 1 || {a} == 1", true},
        {"!({a} == 1)", false},
        {"!{b}", true},
        {"{effect} > 0 && {effect} < 16", false},
        {"{effect} >= 24 && {effect} <= 24", true},
        {"{effect} != 0 && {effect} != 24 && {effect} != 28", false},
        {"{a} == 1 || {b} == 1 && {effect} == 0", true}, // && binds tighter
        {"({a} == 1 || {b} == 1) && {effect} == 0", false},
        {"{unknown} == 0", true},
        {"{id_x.0} == 254", true},
        {"{a} == {a}", true},
        {"{a} > -1", true},
        {"  {a}==1  ", true},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        QString error;
        const std::optional<ShowIf> condition = ShowIf::parse(QString::fromLatin1(text), &error);
        // Stops before an empty optional is dereferenced and prints the parser's own reason.
        ASSERT_TRUE(condition) << error.toStdString();
        EXPECT_EQ(condition->evaluate(lookup), expected);
    }
}

// Anything the grammar does not name is an error: other operators, calls, arithmetic, hexadecimal
// numbers and text left over after a complete condition.
TEST(ShowIf, RefusesAnythingOutsideTheGrammar)
{
    // The last number has 16 digits. It would fit in 64 bits, so the parser's own bound on numbers
    // is tighter than the type.
    const char* cases[] = {
        "",        "{a} ==",  "{a} = 1",   "{a} === 1",      "alert(1)",    "{a} == 1 ||",  "({a} == 1",
        "{a == 1", "{} == 1", "{a} == 1)", "{a} == 1 ; {b}", "{a} == 0x10", "{a} + 1 == 2", "{a} == 1234567890123456",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(ShowIf::parse(QString::fromLatin1(text), &error));
        // A refusal must also give a reason, as the menu parser puts it into its problem text.
        EXPECT_FALSE(error.isEmpty());
    }
    // Deep nesting and huge texts are refused rather than recursed into.
    EXPECT_FALSE(
        ShowIf::parse(QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')'))));
    // Twenty brackets alone are accepted below, so here it is the length that is refused: the
    // trailing spaces bring the text to MAX_LENGTH + 41 characters.
    EXPECT_FALSE(ShowIf::parse(QString(20, QLatin1Char('(')) + QStringLiteral("1") + QString(20, QLatin1Char(')')) +
                               QString(ShowIf::MAX_LENGTH, QLatin1Char(' '))));
    // A chain of "!" nests just as brackets do and is bounded too.
    EXPECT_FALSE(ShowIf::parse(QString(40, QLatin1Char('!')) + QStringLiteral("1")));
    EXPECT_TRUE(ShowIf::parse(QString(20, QLatin1Char('(')) + QStringLiteral("1") + QString(20, QLatin1Char(')'))));
}

// Each name is listed once, in order of first appearance, although "a" is read twice. The suffix
// of "b.0" stays part of the name.
TEST(ShowIf, NamesTheValuesItReads)
{
    const std::optional<ShowIf> condition = ShowIf::parse(QStringLiteral("{a} == 1 && ({b.0} > 2 || {a} < 0)"));
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->names(), (QStringList{QStringLiteral("a"), QStringLiteral("b.0")}));
}

TEST(CustomValueNumbers, BigEndianOrOneByte)
{
    // Without an index the bytes form one big-endian number: 2 * 256 + 188 = 700.
    EXPECT_EQ(custom_value_number(QByteArray::fromHex("02bc")), 700);
    // With an index only that byte counts: 0xfe is 254, the second byte is 0, and index 5, past
    // the end of the two bytes, gives 0 as well.
    EXPECT_EQ(custom_value_number(QByteArray::fromHex("fe00"), 0), 254);
    EXPECT_EQ(custom_value_number(QByteArray::fromHex("fe00"), 1), 0);
    EXPECT_EQ(custom_value_number(QByteArray::fromHex("fe00"), 5), 0);
    // A number after a dot is the byte index, the second argument of custom_value_number. Square
    // brackets are part of the name itself, so the second name comes back whole and without an
    // index.
    EXPECT_EQ(split_condition_name(QStringLiteral("id_x.1")),
              std::make_pair(QStringLiteral("id_x"), std::optional<int>(1)));
    EXPECT_EQ(split_condition_name(QStringLiteral("id_encoder_custom[0][1]")),
              std::make_pair(QStringLiteral("id_encoder_custom[0][1]"), std::optional<int>()));
}

} // namespace
} // namespace kelo
