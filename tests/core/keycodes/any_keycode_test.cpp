/*
 * Checks the small expression language in which keycodes can be typed. AnyKeycode decodes a text
 * into an exact fraction, using the names and functions of the keyboard opened with open_keyboard,
 * whose protocol, 5 or 6, decides the bit layout of the result. Keycode::deserialize narrows that
 * value to a 16-bit keycode, and AnyKeycodeInput turns the value or the error into what the dialog
 * shows. The tests follow this path from plain decoding through limits and errors to the dialog
 * texts.
 */
#include "core/keycodes/any_keycode.h"
#include "core/keycodes/any_keycode_input.h"
#include "core/keycodes/keycode.h"
#include "registry_fixture.h"
#include "support/qt_print.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo::test {
namespace {

using AnyKeycodeTest = RegistryTest;

// A fraction is recorded as a failure, but its numerator is still returned, so the remaining rows
// of a table are checked as well.
qint64 decode_integer(const char* text)
{
    const ExpressionValue v = AnyKeycode().decode(QString::fromUtf8(text));
    EXPECT_TRUE(v.is_integer()) << text;
    return v.num;
}

struct DecodeCase {
    const char* text;
    qint64 gen5;
    qint64 gen6;
};

// The results are a base with fields put in by bits. LT(2, KC_A) is 0x4000 | 2 << 8 | 0x04 =
// 0x4204 in both generations. LM(1, MOD_LSFT) shifts the layer by 4 in generation 5, 0x5900 | 0x10
// | 0x02 = 0x5912, but by 5 in generation 6, 0x5000 | 0x20 | 0x02 = 0x5022. Mod-taps differ only
// in their base, 0x6000 against 0x2000.
TEST_F(AnyKeycodeTest, KeycodeExpressionsInBothGenerations)
{
    // The arithmetic rows pin down precedence: + binds tighter than <<, so 1 << 2 + 1 is 8, and &
    // binds before ^ before |, so 1 | 2 ^ 3 & 4 is 1 | (2 ^ 0) = 3. The remainder takes the sign
    // of the divisor, unlike in C++: -7 % 3 is 2 and 7 % -3 is -2. Division is exact, so 1 / 3 * 3
    // comes back to 1. The smallest 64-bit number has to be written as a subtraction, because its
    // digits alone exceed the largest positive one.
    const DecodeCase cases[] = {
        {"LSFT(KC_A)", 0x204, 0x204},
        {"LT(2, KC_A)", 0x4204, 0x4204},
        {"LT15(KC_ESC)", 0x4F29, 0x4F29},
        {"MT(MOD_LCTL | MOD_LSFT, KC_A)", 0x6304, 0x2304},
        {"LM(1, MOD_LSFT)", 0x5912, 0x5022},
        // A right-hand modifier keeps its high bit inside the 5-bit mod field.
        {"RSFT_T(KC_A)", 0x7204, 0x3204},
        {"RCAG_T(KC_A)", 0x7D04, 0x3D04},
        {"KC_A | 0x200", 0x204, 0x204},
        {"TO(1)", 0x5011, 0x5201},
        {"TO(15)", 0x501F, 0x520F},
        {"MO(3)", 0x5103, 0x5223},
        {"DF(3)", 0x5203, 0x5243},
        {"TG(3)", 0x5303, 0x5263},
        {"OSL(3)", 0x5403, 0x5283},
        {"TT(3)", 0x5803, 0x52C3},
        {"OSM(MOD_LSFT)", 0x5502, 0x52A2},
        {"OSM(MOD_RCTL | MOD_RSFT)", 0x5513, 0x52B3},
        {"OSM(MOD_HYPR)", 0x550F, 0x52AF},
        {"TD(3)", 0x5703, 0x5703},
        {"C_S(KC_A)", 0x304, 0x304},
        {"MEH(KC_A)", 0x704, 0x704},
        {"HYPR(KC_A)", 0xF04, 0xF04},
        {"LCAG(KC_A)", 0xD04, 0xD04},
        {"SGUI(KC_A)", 0xA04, 0xA04},
        {"RSA(KC_A)", 0x1604, 0x1604},
        {"RCS(KC_A)", 0x1304, 0x1304},
        {"RCG(KC_A)", 0x1904, 0x1904},
        {"MEH_T(KC_A)", 0x6704, 0x2704},
        {"HYPR_T(KC_A)", 0x6F04, 0x2F04},
        {"SGUI_T(KC_A)", 0x6A04, 0x2A04},
        {"RCS_T(KC_A)", 0x7304, 0x3304},
        // Aliases of functions and names.
        {"C(KC_A)", 0x104, 0x104},
        {"ALGR(KC_A)", 0x1404, 0x1404},
        {"LSG(KC_A)", 0xA04, 0xA04},
        {"SAGR(KC_A)", 0x1604, 0x1604},
        {"ALL_T(KC_A)", 0x6F04, 0x2F04},
        {"WIN_T(KC_A)", 0x6804, 0x2804},
        {"SAGR_T(KC_A)", 0x7604, 0x3604},
        {"KC_ENT", 0x28, 0x28},
        {"KC_TRANSPARENT", 0x01, 0x01},
        {"KC_HAEN", 0x90, 0x90},
        {"KC_MS_BTN1", 0xF4, 0xD1},
        {"KC_PERC", 0x222, 0x222},
        {"RGB_TOG", 0x5CC2, 0x7820},
        {"MOD_HYPR", 0x0F, 0x0F},
        // The modifier wrappers keep all of kc; the layer and mod-tap forms only its low byte.
        {"LSFT(MO(1))", 0x5301, 0x5221 | 0x200},
        {"LT(1, 0x1FF)", 0x41FF, 0x41FF},
        {"LT(15, KC_A)", 0x4F04, 0x4F04},
        // Plain numbers and arithmetic.
        {"16644", 16644, 16644},
        {"0x4104", 0x4104, 0x4104},
        {"0X4104", 0x4104, 0x4104},
        {"0", 0, 0},
        {"1 + 2 * 3", 7, 7},
        {"(1 + 2) * 3", 9, 9},
        {"1 << 2 + 1", 8, 8},
        {"1 | 2 ^ 3 & 4", 3, 3},
        {"6 & 3 ^ 1", 3, 3},
        {"0x100 >> 4", 0x10, 0x10},
        {"-1 + 2", 1, 1},
        {"+5", 5, 5},
        {"- -5", 5, 5},
        {"~0 & 0xFF", 0xFF, 0xFF},
        {"7 % 3", 1, 1},
        {"-7 % 3", 2, 2},
        {"7 % -3", -2, -2},
        {"0x10 / 4", 4, 4},
        {"1 / 3 * 3", 1, 1},
        {"1 / 2 + 1 / 2", 1, 1},
        {"-9223372036854775807 - 1", INT64_MIN, INT64_MIN},
        {" \tLT( 1 ,\nKC_A ) ", 0x4104, 0x4104},
    };
    for (const int protocol : {5, 6}) {
        // No layer keycodes: TO, MO and friends here come from the functions, not the registry.
        open_keyboard(protocol, 0);
        for (const DecodeCase& c : cases)
            EXPECT_EQ(decode_integer(c.text), protocol == 5 ? c.gen5 : c.gen6)
                << "generation " << protocol << ": " << c.text;
    }
}

TEST_F(AnyKeycodeTest, RegisteredLayerNamesAnswerBeforeTheFunctions)
{
    // With four layers open, TO(1) is also a registered name. Both routes must agree: the values
    // here are those the function gives in the table above.
    open_keyboard(6, 4);
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("TO(1)")), 0x5201);
    open_keyboard(5, 4);
    EXPECT_EQ(Keycode::deserialize(QStringLiteral("TO(1)")), 0x5011);
}

struct LimitCase {
    const char* function; // with "%" where the number goes
    int gen5;             // first number the generation cannot hold
    int gen6;
    qint64 last_gen5; // the keycode of the largest number it can hold
    qint64 last_gen6;
};

// A layer beyond what a generation's keycode field holds would be masked into another layer (MO(64) was MO(0),
// TG(33) was TG(1) in generation 6); it is refused instead, in every layer function, each with its own limit.
TEST_F(AnyKeycodeTest, ANumberTheKeycodeFieldCannotHoldIsRefused)
{
    // The limit is the size of the layer field. TO has four bits in generation 5, so 15 is the
    // last layer and gives 0x501F; MO has a full byte there, up to 0x51FF, but five bits in
    // generation 6, where layer 31 gives 0x5220 | 0x1F = 0x523F.
    const LimitCase cases[] = {
        {"TO(%)", 16, 32, 0x501F, 0x521F},       {"MO(%)", 256, 32, 0x51FF, 0x523F},
        {"DF(%)", 256, 32, 0x52FF, 0x525F},      {"TG(%)", 256, 32, 0x53FF, 0x527F},
        {"OSL(%)", 256, 32, 0x54FF, 0x529F},     {"TT(%)", 256, 32, 0x58FF, 0x52DF},
        {"LT(%, KC_A)", 16, 16, 0x4F04, 0x4F04}, {"LM(%, MOD_LSFT)", 16, 16, 0x59F2, 0x51E2},
        {"TD(%)", 256, 256, 0x57FF, 0x57FF},
    };
    for (const int protocol : {5, 6}) {
        open_keyboard(protocol, 0);
        for (const LimitCase& c : cases) {
            const QString pattern = QString::fromUtf8(c.function);
            const int limit = protocol == 5 ? c.gen5 : c.gen6;
            const auto text = [&](int n) { return QString(pattern).replace('%', QString::number(n)); };
            EXPECT_EQ(AnyKeycode().decode(text(limit - 1)).num, protocol == 5 ? c.last_gen5 : c.last_gen6)
                << protocol << " " << c.function;
            // The first refused number is not enough: limit + 32 has the same low five bits as the
            // limit, so a masked result could look like a valid layer. For MO in generation 6 that
            // number is 64, which would come out as layer 0. A negative number has to be refused
            // as well.
            for (const int n : {limit, limit + 32, 255 + 1, -1}) {
                if (n < limit && n >= 0)
                    continue;
                try {
                    AnyKeycode().decode(text(n));
                    ADD_FAILURE() << "no error for " << text(n).toStdString() << " in generation " << protocol;
                } catch (const ExpressionError& e) {
                    EXPECT_EQ(e.kind(), ExpressionError::Kind::OutOfRange) << text(n).toStdString();
                    // The part of the pattern before the parenthesis is the function's name, so
                    // "LT(%, KC_A)" expects a message starting with "LT takes a ".
                    EXPECT_TRUE(e.message().startsWith(pattern.section('(', 0, 0) + " takes a ")) << e.what();
                    EXPECT_TRUE(e.message().endsWith(
                        QStringLiteral(" from 0 to %1 in this keyboard's keycodes, got %2").arg(limit - 1).arg(n)))
                        << e.what();
                }
            }
        }
    }
}

TEST_F(AnyKeycodeTest, TheDialogShowsALayerBeyondTheNumberingAsInvalid)
{
    open_keyboard(6, 4);
    const AnyKeycodeInput input(QStringLiteral("MO(64)"));
    EXPECT_TRUE(input.value().isEmpty());
    // The range comes from the keycode field and not from the four layers this keyboard was opened
    // with.
    EXPECT_EQ(input.label_text(), "Invalid input: MO takes a layer from 0 to 31 in this keyboard's keycodes, got 64");
}

TEST_F(AnyKeycodeTest, DivisionThatDoesNotComeOutEvenGivesAFraction)
{
    // Results are reduced and the sign moves to the numerator: -6/4 becomes -3/2, and 4/-2 becomes
    // -2/1, a whole number.
    EXPECT_EQ(AnyKeycode().decode(QStringLiteral("1/2")), (ExpressionValue{1, 2}));
    EXPECT_EQ(AnyKeycode().decode(QStringLiteral("-6/4")), (ExpressionValue{-3, 2}));
    EXPECT_EQ(AnyKeycode().decode(QStringLiteral("4/-2")), (ExpressionValue{-2, 1}));
}

struct ErrorCase {
    const char* text;
    ExpressionError::Kind kind;
    const char* message;
};

TEST_F(AnyKeycodeTest, ErrorsSayWhatIsWrong)
{
    using K = ExpressionError::Kind;
    // Positions count from 1, and a missing part is reported one past the end: "1 +" has three
    // characters and fails at 4. Plain names and functions are looked up separately, so LSFT
    // without arguments is an undefined name and KC_A(1) an undefined function. "010" is refused
    // and not read as octal. The product 3037000500 * 3037000500 is just above the 64-bit maximum,
    // and 1 << 63 would reach the sign bit, so both count as overflow.
    const ErrorCase cases[] = {
        {"KC_NOPE", K::UndefinedName, "undefined name 'KC_NOPE'"},
        {"LSFT", K::UndefinedName, "undefined name 'LSFT'"},
        {"NOPE(1)", K::UndefinedFunction, "undefined function 'NOPE'"},
        {"KC_A(1)", K::UndefinedFunction, "undefined function 'KC_A'"},
        {"LT(1)", K::ArgumentCount, "LT takes 2 arguments, 1 given"},
        {"MO(1, 2)", K::ArgumentCount, "MO takes 1 argument, 2 given"},
        {"LSFT()", K::ArgumentCount, "LSFT takes 1 argument, 0 given"},
        {"", K::Syntax, "syntax error at position 1: empty expression"},
        {"   ", K::Syntax, "syntax error at position 4: empty expression"},
        {"1 +", K::Syntax, "syntax error at position 4: unexpected end of expression"},
        {"1 2", K::Syntax, "syntax error at position 3: unexpected '2'"},
        {"(1", K::Syntax, "syntax error at position 3: unexpected end of expression"},
        {"(1 2)", K::Syntax, "syntax error at position 4: expected ')'"},
        {"LT(1 KC_A)", K::Syntax, "syntax error at position 6: expected ',' or ')'"},
        {"LT(1,)", K::Syntax, "syntax error at position 6: unexpected ')'"},
        {"1 < 2", K::Syntax, "syntax error at position 3: unexpected '<'"},
        {"KC_A || KC_B", K::Syntax, "syntax error at position 7: unexpected '|'"},
        {"0x", K::Syntax, "syntax error at position 1: hexadecimal number without digits"},
        {"0xfg", K::Syntax, "syntax error at position 4: unexpected 'g'"},
        {"12ab", K::Syntax, "syntax error at position 3: unexpected 'a'"},
        {"010", K::Syntax, "syntax error at position 1: decimal number with a leading zero"},
        {"KC_Ä", K::Syntax, "syntax error at position 4: unexpected 'Ä'"},
        {"1 / 0", K::Arithmetic, "division by zero"},
        {"1 % 0", K::Arithmetic, "division by zero"},
        {"9223372036854775807 + 1", K::Arithmetic, "integer overflow"},
        {"-9223372036854775807 - 2", K::Arithmetic, "integer overflow"},
        {"3037000500 * 3037000500", K::Arithmetic, "integer overflow"},
        {"(-9223372036854775807 - 1) / -1", K::Arithmetic, "integer overflow"},
        {"-(-9223372036854775807 - 1)", K::Arithmetic, "integer overflow"},
        {"9223372036854775808", K::Arithmetic, "number at position 1 is too large"},
        {"1 + 0x10000000000000000", K::Arithmetic, "number at position 5 is too large"},
        {"1 << 63", K::Arithmetic, "integer overflow"},
        {"0x4000000000000000 << 1", K::Arithmetic, "integer overflow"},
        {"1 << -1", K::Arithmetic, "negative shift count"},
        {"1 >> -1", K::Arithmetic, "negative shift count"},
        {"1 / 2 | 1", K::Arithmetic, "operator '|' needs whole numbers"},
        {"1 / 2 % 1", K::Arithmetic, "operator '%' needs whole numbers"},
        {"~(1 / 2)", K::Arithmetic, "operator '~' needs whole numbers"},
        {"LT(1 / 2, KC_A)", K::Arithmetic, "argument 1 of LT is not a whole number"},
    };
    for (const ErrorCase& c : cases) {
        try {
            AnyKeycode().decode(QString::fromUtf8(c.text));
            // Reached only when decode accepts the text. It doesn't end the test, so the other
            // rows still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ExpressionError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.text;
        }
    }
}

TEST_F(AnyKeycodeTest, EdgesOfTheIntegerRange)
{
    EXPECT_EQ(decode_integer("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(decode_integer("0x7fffffffffffffff"), INT64_MAX);
    EXPECT_EQ(decode_integer("1 << 62"), qint64{1} << 62);
    EXPECT_EQ(decode_integer("-1 << 62"), -(qint64{1} << 62));
    // Shift counts of 64 and more are undefined in C++, so they need handling of their own. A
    // right shift that far leaves only the sign, -1 or 0, and zero shifted left stays zero at any
    // count.
    EXPECT_EQ(decode_integer("-1 >> 100"), -1);
    EXPECT_EQ(decode_integer("5 >> 100"), 0);
    EXPECT_EQ(decode_integer("0 << 1000"), 0);
    // The same division overflows, but the remainder is plainly 0. In C++ this remainder is
    // undefined, so it can't simply be passed on to the % operator.
    EXPECT_EQ(decode_integer("(-9223372036854775807 - 1) % -1"), 0);
}

TEST_F(AnyKeycodeTest, DeepNestingFailsCleanly)
{
    // Parentheses and signs both count as nesting. 5000 levels must end in an ExpressionError, not
    // in an exhausted stack.
    const QString deep = QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')'));
    EXPECT_THROW(AnyKeycode().decode(deep), ExpressionError);
    const QString unary = QString(5000, QLatin1Char('-')) + QStringLiteral("1");
    EXPECT_THROW(AnyKeycode().decode(unary), ExpressionError);
    // Everyday nesting is well within the limit.
    const QString fine = QString(40, QLatin1Char('(')) + QStringLiteral("KC_A") + QString(40, QLatin1Char(')'));
    EXPECT_EQ(AnyKeycode().decode(fine), (ExpressionValue{4, 1}));
}

TEST_F(AnyKeycodeTest, NamesFollowTheUserKeycodesOfTheKeyboard)
{
    open_keyboard(6, 4, 16, 0, nlohmann::ordered_json::parse(R"([{"name": "CK_ONE"}, {"name": "CK_TWO"}])"));
    // User keycodes are numbered in the order of the list, from 0x7E00 in generation 6, so the
    // second is 0x7E01 under its own name and as USER01. The list has two entries, which leaves
    // USER02 undefined.
    EXPECT_EQ(decode_integer("CK_TWO"), 0x7E01);
    EXPECT_EQ(decode_integer("USER01"), 0x7E01);
    EXPECT_THROW(AnyKeycode().decode(QStringLiteral("USER02")), ExpressionError);

    // Opening another keyboard replaces the names: without a list USER02 exists again, at 0x5F80 +
    // 2 in generation 5, and CK_TWO is gone.
    open_keyboard(5, 4);
    EXPECT_EQ(decode_integer("USER02"), 0x5F82);
    EXPECT_THROW(AnyKeycode().decode(QStringLiteral("CK_TWO")), ExpressionError);
}

TEST_F(AnyKeycodeTest, DeserializeRefusesWhatIsNoSixteenBitKeycode)
{
    using K = ExpressionError::Kind;
    // The range applies to the finished value. LSFT passes its argument on whole, so LSFT(0x10000)
    // is refused as 0x10000 | 0x200 = 0x10200, and not for the argument itself.
    const ErrorCase cases[] = {
        {"0x10000", K::OutOfRange, "0x10000 is outside the 16-bit keycode range"},
        {"-1", K::OutOfRange, "-1 is outside the 16-bit keycode range"},
        {"LSFT(0x10000)", K::OutOfRange, "0x10200 is outside the 16-bit keycode range"},
        {"1/2", K::NotInteger, "1/2 is not a whole number"},
    };
    for (const ErrorCase& c : cases) {
        // Without the second argument an error is swallowed and gives 0, which is also the value
        // of KC_NO. A caller that has to tell the two apart passes true and gets the exception.
        EXPECT_EQ(Keycode::deserialize(QString::fromUtf8(c.text)), 0) << c.text;
        try {
            Keycode::deserialize(QString::fromUtf8(c.text), true);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ExpressionError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.text;
        }
    }
}

// An empty value means that the text was not accepted.
struct InputCase {
    int protocol;
    const char* text;
    const char* value;
    const char* label;
};

TEST_F(AnyKeycodeTest, DialogTextsFollowTheInput)
{
    // The value is the keyboard's own name for the number, not the typed text: KC_ENT becomes
    // KC_ENTER, and KC_PERC, 0x222, becomes LSFT(KC_5). A number without a name, such as 0x7e05,
    // stays as typed, while the label shows it in upper case. An empty field asks for input and is
    // not called invalid.
    const InputCase cases[] = {
        {5, "", "", "Enter an expression"},
        {5, "LSFT(KC_A)", "LSFT(KC_A)", "Computed value: 0x204"},
        {5, "KC_A", "KC_A", "Computed value: 0x4"},
        {5, "KC_ENT", "KC_ENTER", "Computed value: 0x28"},
        {5, "KC_PERC", "LSFT(KC_5)", "Computed value: 0x222"},
        {5, "MT(MOD_LCTL | MOD_LSFT, KC_A)", "C_S_T(KC_A)", "Computed value: 0x6304"},
        {6, "MT(MOD_LCTL | MOD_LSFT, KC_A)", "C_S_T(KC_A)", "Computed value: 0x2304"},
        {6, "TO(1)", "TO(1)", "Computed value: 0x5201"},
        {5, "0x7e05", "0x7e05", "Computed value: 0x7E05"},
        {5, "0", "KC_NO", "Computed value: 0x0"},
        {5, "KC_NOPE", "", "Invalid input: undefined name 'KC_NOPE'"},
        {5, "LT(1)", "", "Invalid input: LT takes 2 arguments, 1 given"},
        {5, "1/2", "", "Invalid input"},
        {5, "0x10000", "", "Invalid input: 0x10000 is outside the 16-bit keycode range"},
    };
    for (const InputCase& c : cases) {
        // Opened anew for each row, since the rows switch between the generations.
        open_keyboard(c.protocol, 4);
        const AnyKeycodeInput input(QString::fromUtf8(c.text));
        EXPECT_EQ(input.value(), QString::fromUtf8(c.value)) << c.text;
        EXPECT_EQ(input.label_text(), QString::fromUtf8(c.label)) << c.text;
        // The button follows the value: enabled exactly when the expected text has a first
        // character.
        EXPECT_EQ(input.ok_enabled(), *c.value != '\0') << c.text;
    }
}

TEST_F(AnyKeycodeTest, DialogReevaluatesOnEveryEdit)
{
    open_keyboard(5, 4);
    AnyKeycodeInput input(QStringLiteral("LSFT(KC_A)"));
    EXPECT_TRUE(input.ok_enabled());
    // Nine characters without the closing parenthesis, so the error below is at position 10. The
    // value of the earlier, valid text must not linger.
    input.on_change(QStringLiteral("LSFT(KC_A"));
    EXPECT_FALSE(input.ok_enabled());
    EXPECT_EQ(input.value(), "");
    EXPECT_EQ(input.label_text(), "Invalid input: syntax error at position 10: unexpected end of expression");
    // 0x204 | 0x05 is 0x205, and that number is shown by its name, LSFT(KC_B).
    input.on_change(QStringLiteral("LSFT(KC_A)|KC_B"));
    EXPECT_EQ(input.value(), "LSFT(KC_B)");
    // Clearing the field brings the prompt back in place of an error, with the button still
    // disabled.
    input.on_change(QString());
    EXPECT_EQ(input.label_text(), "Enter an expression");
    EXPECT_FALSE(input.ok_enabled());
}

} // namespace
} // namespace kelo::test
