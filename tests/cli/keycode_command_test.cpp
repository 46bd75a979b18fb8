/*
 * Runs the keycode subcommand of kelo-cli inside the test process and checks exit status, standard
 * output and standard error. An expression that resolves prints one tab-separated line: the text
 * as typed, its 16-bit number, and the name this keyboard gives that number, or the number again
 * where it has no name. The options describe the keyboard, so one expression can give different
 * numbers or names from case to case. The keycode registry outlives a single run, so the helper
 * resets it on both sides and no case depends on the one before.
 */
#include "cli/command.h"
#include "core/keycodes/keycode_registry.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

struct Captured {
    int rc;
    QString out;
    QString err;
};

// Takes the arguments that follow the subcommand name, so an empty list tests the bare command.
// The streams write into the strings of c, hence the flush before c is returned.
Captured run_keycode(const QStringList& args)
{
    // Without this reset, options such as the layer or macro count of an earlier run could still
    // decide which names exist.
    kelo::reset_keycode_registry();
    Captured c{};
    QTextStream out(&c.out);
    QTextStream err(&c.err);
    c.rc = kelo::cli::run_cli(QStringList{QStringLiteral("keycode")} + args, out, err);
    out.flush();
    err.flush();
    // Other tests in the same process get the default registry back, whatever options this run
    // used.
    kelo::reset_keycode_registry();
    return c;
}

struct CliCase {
    QStringList args;
    QString out;
};

// The third column is a canonical name, not an echo of the input. KC_PERC is 0x0222, the left
// shift bit 0x0200 plus 0x22 for KC_5, so it prints as LSFT(KC_5). MOD_LCTL|MOD_LSFT is 1|2 = 3,
// which gives 0x2000 | 3 << 8 | 0x04 = 0x2304.
TEST(KeycodeCommand, PrintsNumberAndCanonicalNamePerExpression)
{
    // Some numbers have two readings, and the options choose. In the default numbering TO(n) is
    // 0x5010 | n, so TO(16) is 0x5010 as well: with 32 layers that name wins, with four layers it
    // is TO(0). Macros count up from 0x5f12, so M20 is 0x5f12 + 0x14 = 0x5f26, and macro 110 would
    // fall on 0x5f80, which still prints as USER00. TD(9) resolves even with two tap dances, while
    // MI_C needs the midi option. A bare -- ends the options, so -0 is read as an expression.
    const CliCase cases[] = {
        {{"KC_A", "LT(2, KC_A)", "KC_PERC"},
         "KC_A\t0x0004\tKC_A\nLT(2, KC_A)\t0x4204\tLT2(KC_A)\nKC_PERC\t0x0222\tLSFT(KC_5)\n"},
        {{"--generation", "6", "MT(MOD_LCTL|MOD_LSFT,KC_A)"}, "MT(MOD_LCTL|MOD_LSFT,KC_A)\t0x2304\tC_S_T(KC_A)\n"},
        // Four layers by default: LT on layer 5 has no name.
        {{"--generation", "6", "LT(5,KC_A)"}, "LT(5,KC_A)\t0x4504\t0x4504\n"},
        {{"--layers", "32", "0x5010"}, "0x5010\t0x5010\tTO(16)\n"},
        {{"0x5010"}, "0x5010\t0x5010\tTO(0)\n"},
        {{"--macros", "120", "0x5f80", "M3"}, "0x5f80\t0x5f80\tUSER00\nM3\t0x5f15\tM3\n"},
        {{"--macros", "21", "M20"}, "M20\t0x5f26\tM20\n"},
        {{"--tap-dances", "2", "TD(1)", "TD(9)"}, "TD(1)\t0x5701\tTD(1)\nTD(9)\t0x5709\tTD(9)\n"},
        {{"--midi", "basic", "0x5c2f"}, "0x5c2f\t0x5c2f\tMI_C\n"},
        {{"0x5c2f"}, "0x5c2f\t0x5c2f\t0x5c2f\n"},
        {{"--", "-0"}, "-0\t0x0000\tKC_NO\n"},
        // Stock firmware renumbered its keycodes with VIA 11.
        {{"--via-protocol", "10", "MO(1)", "TO(1)"}, "MO(1)\t0x5101\tMO(1)\nTO(1)\t0x5011\tTO(1)\n"},
        {{"--via-protocol", "11", "MO(1)", "TO(1)"}, "MO(1)\t0x5221\tMO(1)\nTO(1)\t0x5201\tTO(1)\n"},
        {{"--via-protocol", "13", "MO(1)", "TO(1)"}, "MO(1)\t0x5221\tMO(1)\nTO(1)\t0x5201\tTO(1)\n"},
    };
    for (const CliCase& c : cases) {
        const Captured r = run_keycode(c.args);
        EXPECT_EQ(r.rc, 0) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, QString());
    }
}

// The position in the list sets the number: the second entry is 0x5f81 and prints as USER01, while
// 0x5f82 lies past the two entries and has no name.
TEST(KeycodeCommand, CustomKeycodesFromAListOrADefinition)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = dir.filePath(QStringLiteral("list.json"));
    const QString definition = dir.filePath(QStringLiteral("definition.json"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"name": "CK_ONE"}, {"name": "CK_TWO"}])");
    f.close();
    QFile g(definition);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(R"({"name": "Board", "customKeycodes": [{"name": "CK_ONE"}, {"name": "CK_TWO"}]})");
    g.close();

    // The option accepts a bare array of keycodes and a whole keyboard definition with a
    // customKeycodes member, and both must give the same result.
    for (const QString& file : {list, definition}) {
        const Captured r = run_keycode(
            {QStringLiteral("--custom-keycodes"), file, QStringLiteral("CK_TWO"), QStringLiteral("0x5f82")});
        EXPECT_EQ(r.rc, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "CK_TWO\t0x5f81\tUSER01\n0x5f82\t0x5f82\t0x5f82\n");
    }
}

// A failing expression does not stop the run. KC_B is printed although the one before it failed,
// and a single failure is enough for exit status 1.
TEST(KeycodeCommand, FailingExpressionsGoToStandardErrorAndTheRestIsPrinted)
{
    // Macro names exist only for the keyboard's own macros: 16 by default.
    const Captured r = run_keycode(
        {QStringLiteral("KC_NOPE"), QStringLiteral("KC_B"), QStringLiteral("0x10000"), QStringLiteral("M20")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "KC_B\t0x0005\tKC_B\n");
    EXPECT_EQ(r.err, "kelo-cli keycode: KC_NOPE: undefined name 'KC_NOPE'\n"
                     "kelo-cli keycode: 0x10000: 0x10000 is outside the 16-bit keycode range\n"
                     "kelo-cli keycode: M20: undefined name 'M20'\n");
}

// A layer that cannot be encoded is an error, but one that merely has no name is not. TG(31) is
// 0x5260 + 31 = 0x527f and prints as a bare number because the keyboard has four layers by
// default.
TEST(KeycodeCommand, ALayerTheGenerationCannotNumberIsAnError)
{
    const Captured r = run_keycode({QStringLiteral("--generation"), QStringLiteral("6"), QStringLiteral("MO(64)"),
                                    QStringLiteral("TG(33)"), QStringLiteral("TG(31)")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "TG(31)\t0x527f\t0x527f\n");
    EXPECT_EQ(r.err, "kelo-cli keycode: MO(64): MO takes a layer from 0 to 31 in this keyboard's keycodes, got 64\n"
                     "kelo-cli keycode: TG(33): TG takes a layer from 0 to 31 in this keyboard's keycodes, got 33\n");
}

// Exit status 2 stands for a wrong command line, 1 for arguments that parse but cannot be used.
// The value 33 passes the 0 to 255 check for layers and fails only when a name for layer 32 has to
// be resolved.
TEST(KeycodeCommand, BadArgumentsAndKeyboardsAreRefused)
{
    struct BadCase {
        QStringList args;
        int rc;
        QString err_start;
    };
    const BadCase cases[] = {
        {{}, 2, "kelo-cli keycode: no expression given"},
        {{"--generation", "7", "KC_A"}, 2, "kelo-cli keycode: --generation must be 5 or 6"},
        {{"--via-protocol", "14", "KC_A"}, 2, "kelo-cli keycode: --via-protocol must be 9, 10, 11, 12 or 13"},
        {{"--via-protocol", "-1", "KC_A"}, 2, "kelo-cli keycode: --via-protocol must be 9, 10, 11, 12 or 13"},
        {{"--layers", "many", "KC_A"}, 2, "kelo-cli keycode: --layers must be a number from 0 to 255"},
        {{"--macros", "256", "KC_A"}, 2, "kelo-cli keycode: --macros must be a number from 0 to 255"},
        {{"--midi", "full", "KC_A"}, 2, "kelo-cli keycode: --midi must be basic or advanced"},
        {{"--layers"}, 2, "kelo-cli keycode: --layers needs a value"},
        {{"--colour", "red", "KC_A"}, 2, "kelo-cli keycode: unknown option '--colour'"},
        {{"--custom-keycodes", "/nonexistent/list.json", "KC_A"},
         1,
         "kelo-cli keycode: cannot read /nonexistent/list.json"},
        // More layers than generation 5 numbers.
        {{"--layers", "33", "KC_A"}, 1, "kelo-cli keycode: unable to resolve qmk_id=MO(32)"},
    };
    for (const BadCase& c : cases) {
        const Captured r = run_keycode(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args.join(' ').toStdString();
        // Only the start is compared, so a case need not spell out text that may follow the
        // message.
        EXPECT_TRUE(r.err.startsWith(c.err_start)) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
