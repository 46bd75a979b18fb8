/*
 * Runs the keystroke passes one at a time, then the whole way from recorded presses to stored
 * actions, and compares the results with tables of cases. The tables are written in short marks
 * that events() turns into keystrokes; describe() turns keystrokes back into marks, so a mismatch
 * prints readably. The full path optimizes a recording, converts it to actions and takes these
 * through the serialized buffer and back before comparing. The tests run on the registry fixture
 * because they look keycodes up by name.
 */
#include "core/keycodes/registry_fixture.h"
#include "core/macro/macro_buffer.h"
#include "core/macro/macro_optimizer.h"
#include "core/protocol/constants.h"
#include "macro_test_print.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace kelo::test {
namespace {

// Events written compactly: "+a" press, "-a" release, "*a" tap of the keycode whose name is KC_ and the upper-case
// rest ("+lshift" is KC_LSHIFT), "'text" a string.
Keystrokes events(std::initializer_list<const char*> written)
{
    Keystrokes out;
    for (const char* text : written) {
        const QString s = QString::fromUtf8(text);
        // Strings are taken out first: what follows the quote is literal text that keeps its case,
        // not a keycode name.
        if (s.startsWith('\'')) {
            out.push_back(KeyString(s.mid(1)));
            continue;
        }
        // The mark is cut off and the rest upper-cased, so "+f1" looks up KC_F1. The written text
        // goes into the failure message so that a misspelt table entry can be found.
        const KeycodePtr kc = Keycode::find(QStringLiteral("KC_") + s.mid(1).toUpper());
        EXPECT_TRUE(kc) << text;
        if (s.startsWith('+'))
            out.push_back(KeyDown(kc));
        else if (s.startsWith('-'))
            out.push_back(KeyUp(kc));
        else
            out.push_back(KeyTap(kc));
    }
    return out;
}

QString describe(const Keystrokes& sequence)
{
    QStringList parts;
    for (const Keystroke& e : sequence) {
        if (const auto* s = std::get_if<KeyString>(&e)) {
            parts << QLatin1Char('\'') + s->string;
            continue;
        }
        // Strings have left the loop by now, so whatever is neither a press nor a release is a
        // tap.
        const char* mark = std::holds_alternative<KeyDown>(e) ? "+" : std::holds_alternative<KeyUp>(e) ? "-" : "*";
        const KeycodePtr kc = std::visit(
            [](const auto& k) -> KeycodePtr {
                // std::visit compiles the lambda for every alternative, strings included, so
                // k.keycode must be kept out of that instantiation. The null result is not reached
                // at run time, because strings were handled above.
                if constexpr (std::is_same_v<std::decay_t<decltype(k)>, KeyString>)
                    return nullptr;
                else
                    return k.keycode;
            },
            e);
        parts << QString::fromLatin1(mark) + kc->qmk_id();
    }
    return parts.join(' ');
}

struct PassCase {
    const char* what;
    // A plain function pointer: a pass takes the sequence by const reference and returns a new
    // one.
    Keystrokes (*pass)(const Keystrokes&);
    Keystrokes input;
    Keystrokes expected;
};

using MacroOptimizerTest = RegistryTest;

TEST_F(MacroOptimizerTest, EachPassDoesItsOneThing)
{
    // remove_repeats looks at direct neighbours only, so +a +b +a stays. replace_with_tap joins a
    // press with the release of the same key right after it: in +lshift +a -a -lshift only the
    // inner pair becomes *a, and shift is not joined around it. replace_with_string needs at least
    // two printable taps in a row, so *a *b *f1 *c *1 gives 'ab *f1 'c1, while a lone *a stays a
    // tap.
    const PassCase cases[] = {
        {"auto-repeat counts once", remove_repeats, events({"+a", "+a", "+a", "-a"}), events({"+a", "-a"})},
        {"releases repeat too", remove_repeats, events({"-a", "-a"}), events({"-a"})},
        {"only equal neighbours", remove_repeats, events({"+a", "+b", "+a"}), events({"+a", "+b", "+a"})},
        {"taps and strings are kept", remove_repeats, events({"*a", "*a", "'x", "'x"}),
         events({"*a", "*a", "'x", "'x"})},
        {"press then release is a tap", replace_with_tap, events({"+a", "-a", "+b", "-b"}), events({"*a", "*b"})},
        {"nested keys", replace_with_tap, events({"+lshift", "+a", "-a", "-lshift"}),
         events({"+lshift", "*a", "-lshift"})},
        {"another key's release", replace_with_tap, events({"+a", "-b"}), events({"+a", "-b"})},
        {"release before press", replace_with_tap, events({"-a", "+a"}), events({"-a", "+a"})},
        {"scan resumes after a pair", replace_with_tap, events({"+a", "-a", "-a"}), events({"*a", "-a"})},
        {"printable run becomes text", replace_with_string, events({"*a", "*b", "*c"}), events({"'abc"})},
        {"single printable tap stays", replace_with_string, events({"*a"}), events({"*a"})},
        {"non-printable tap splits runs", replace_with_string, events({"*a", "*b", "*f1", "*c", "*1"}),
         events({"'ab", "*f1", "'c1"})},
        {"lone taps around a key stay taps", replace_with_string, events({"*a", "*f1", "*b"}),
         events({"*a", "*f1", "*b"})},
        {"presses break a run", replace_with_string, events({"*a", "+lshift", "*b"}), events({"*a", "+lshift", "*b"})},
        {"empty", replace_with_string, {}, {}},
    };
    for (const PassCase& c : cases)
        EXPECT_EQ(describe(c.pass(c.input)), describe(c.expected)) << c.what;
}

TEST_F(MacroOptimizerTest, RecordedTypingBecomesCompactActions)
{
    struct Case {
        const char* what;
        Keystrokes recorded;
        Macro actions;
    };
    // The auto-repeat case depends on repeats being dropped before taps are formed. Pairing first
    // would turn +a +a +a -a into +a +a *a, and dropping repeats would then leave +a *a instead of
    // one tap.
    const Case cases[] = {
        {"three letters typed", events({"+a", "-a", "+b", "-b", "+c", "-c"}), {ActionText("abc")}},
        {"shift held around a",
         events({"+lshift", "+a", "-a", "-lshift"}),
         {ActionDown({"KC_LSHIFT"}), ActionTap({"KC_A"}), ActionUp({"KC_LSHIFT"})}},
        {"auto-repeat", events({"+a", "+a", "+a", "-a"}), {ActionTap({"KC_A"})}},
        {"F1 then F2 merge on the way through the buffer",
         events({"+f1", "-f1", "+f2", "-f2"}),
         {ActionTap({"KC_F1", "KC_F2"})}},
        {"nothing recorded", {}, {}},
    };
    for (const Case& c : cases) {
        const Macro actions = keystrokes_to_actions(macro_optimize(c.recorded));
        const int64_t protocol = KELO_PROTOCOL_ADVANCED_MACROS;
        // The expected actions are those read back from the buffer, not those put in: the taps of
        // F1 and F2 come back as one action with two keys. Writing and reading must use the same
        // protocol number, since it selects the byte format.
        EXPECT_EQ(macro_deserialize(macro_serialize(actions, protocol), protocol), c.actions) << c.what;
    }
}

TEST_F(MacroOptimizerTest, EventsEqualBySameKindAndKeycode)
{
    const KeycodePtr a = Keycode::find("KC_A");
    EXPECT_EQ(Keystroke(KeyDown(a)), Keystroke(KeyDown(Keycode::find("KC_A"))));
    // Keystroke is a std::variant, so two different kinds are unequal before their keycodes are
    // compared.
    EXPECT_NE(Keystroke(KeyDown(a)), Keystroke(KeyUp(a)));
    EXPECT_NE(Keystroke(KeyTap(a)), Keystroke(KeyTap(Keycode::find("KC_B"))));
    EXPECT_EQ(Keystroke(KeyString("ab")), Keystroke(KeyString("ab")));
    EXPECT_NE(Keystroke(KeyString("ab")), Keystroke(KeyString("ba")));
}

} // namespace
} // namespace kelo::test
