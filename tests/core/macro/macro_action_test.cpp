/*
 * Checks macro actions as values and in their layout-file form, a JSON array holding a tag and
 * then the contents. An action is built directly or from its tag, written by save() through
 * as_basic(), and read back by restore() or action_from_form(). restore() throws Error on a form
 * it cannot take, while restore_macro_actions() passes over entries whose tag it does not know and
 * keeps the rest in order.
 */
#include "core/keycodes/registry_fixture.h"
#include "core/macro/macro_action.h"
#include "core/util/error.h"
#include "macro_test_print.h"
#include "support/qt_print.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo::test {
namespace {

using json = nlohmann::ordered_json;
using MacroActionTest = RegistryTest;

TEST_F(MacroActionTest, LayoutFileFormsRoundTrip)
{
    // The "down" form needs the delimiter j: it contains LCTL(KC_A) followed by a quote, and that
    // pair of characters would end a plain raw string early.
    const std::pair<MacroAction, const char*> cases[] = {
        {ActionText(QString::fromUtf8("hé \"x\"")), R"(["text","hé \"x\""])"},
        {ActionDown({"KC_LSHIFT", "LCTL(KC_A)"}), R"j(["down","KC_LSHIFT","LCTL(KC_A)"])j"},
        {ActionUp({"KC_LSHIFT"}), R"(["up","KC_LSHIFT"])"},
        {ActionTap(), R"(["tap"])"},
        {ActionDelay(1500), R"(["delay",1500])"},
    };
    for (const auto& [action, form] : cases) {
        const json saved = as_basic(action).save();
        // Comparing the dumped text also tells 1500 from 1500.0, which are equal as JSON values.
        EXPECT_EQ(saved.dump(), json::parse(form).dump());
        const std::optional<MacroAction> restored = action_from_form(saved);
        ASSERT_TRUE(restored) << form;
        EXPECT_EQ(*restored, action) << form;
    }
}

TEST_F(MacroActionTest, TagTableNamesTheFiveKinds)
{
    // Each tag gives an empty action of its kind.
    const std::pair<const char*, const char*> cases[] = {
        {"down", R"(["down"])"},    {"up", R"(["up"])"},         {"tap", R"(["tap"])"},
        {"text", R"(["text",""])"}, {"delay", R"(["delay",0])"},
    };
    for (const auto& [tag, empty_form] : cases) {
        const std::optional<MacroAction> action = tag_to_action(tag);
        ASSERT_TRUE(action) << tag;
        EXPECT_EQ(as_basic(*action).tag(), tag);
        EXPECT_EQ(as_basic(*action).save(), json::parse(empty_form)) << tag;
    }
    // Tags match exactly, case included: "TAP" does not find "tap".
    for (const char* tag : {"unknown", "unknown-sequence", "TAP", ""})
        EXPECT_FALSE(tag_to_action(tag)) << tag;
}

TEST_F(MacroActionTest, RestoreRefusesAnotherKind)
{
    ActionTap tap({"KC_A"});
    try {
        tap.restore(json::array({"down", "KC_B"}));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "cannot restore ActionTap(KC_A): expected tag=tap got tag=down");
    }
    // The tag is checked before the contents are replaced, so a refused restore leaves the action
    // as it was.
    EXPECT_EQ(tap.sequence, QStringList{"KC_A"});

    ActionDelay delay(5);
    try {
        delay.restore(json::array({"text", "x"}));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "cannot restore ActionDelay(5): expected tag=delay got tag=text");
    }
}

TEST_F(MacroActionTest, RestoreRefusesUnusableContents)
{
    const char* forms[] = {
        R"(["text"])",
        R"(["text", 5])",
        R"(["tap", "KC_A", 4])",
        R"(["delay"])",
        R"(["delay", "10"])",
        R"(["delay", 1.5])",
        R"(["delay", 99999999999])",
        R"({"tag": "text"})",
        R"([])",
    };
    for (const char* form : forms) {
        const json f = json::parse(form);
        // Each form goes to an action of the kind its own tag names, so the refusal comes from the
        // contents and not from a differing tag. The object and the empty array have no first
        // element to read a tag from and are tried on a text action.
        std::optional<MacroAction> fresh;
        if (f.is_array() && !f.empty())
            fresh = tag_to_action(QString::fromStdString(f[0].get<std::string>()));
        else
            fresh = ActionText();
        ASSERT_TRUE(fresh) << form;
        EXPECT_THROW(as_basic(*fresh).restore(f), Error) << form;
    }
}

TEST_F(MacroActionTest, MacroFormsSkipUnknownTags)
{
    // Of these seven entries only the first and the sixth are arrays that start with a known tag.
    const json forms = json::parse(R"([["text", "a"], ["wait", 5], "tap", 7, [], ["tap", "KC_B"], [1, 2]])");
    EXPECT_EQ(restore_macro_actions(forms), (Macro{ActionText("a"), ActionTap({"KC_B"})}));
    EXPECT_TRUE(restore_macro_actions(json("not a list")).empty());
    EXPECT_EQ(save_macro_actions({ActionText("a"), ActionDelay(7)}), json::parse(R"([["text","a"],["delay",7]])"));
}

TEST_F(MacroActionTest, EqualityNeedsSameKindAndContents)
{
    EXPECT_EQ(MacroAction(ActionTap({"KC_A"})), MacroAction(ActionTap({"KC_A"})));
    EXPECT_NE(MacroAction(ActionTap({"KC_A"})), MacroAction(ActionDown({"KC_A"})));
    // The number of keycodes counts too: one KC_A is not equal to two.
    EXPECT_NE(MacroAction(ActionTap({"KC_A"})), MacroAction(ActionTap({"KC_A", "KC_A"})));
    EXPECT_NE(MacroAction(ActionDelay(1)), MacroAction(ActionDelay(2)));
    EXPECT_NE(MacroAction(ActionText("a")), MacroAction(ActionText("A")));
}

} // namespace
} // namespace kelo::test
