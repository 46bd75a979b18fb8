/*
 * Drives the dialog in which a keycode is typed as an expression. An edit is evaluated at once,
 * and its outcome shows in three places that must agree: the label, value() and whether OK is
 * enabled. Further tests cover ask(), which returns with the dialog open and passes an accepted
 * value to a callback, and the layout when a refusal needs several lines.
 */
#include "ui/widgets/any_keycode_dialog.h"

#include "picker_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace kelo {
namespace {

class AnyKeycodeDialogTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, and with it a new PickerState.
    test::PickerState state;
};

bool ok_enabled(const AnyKeycodeDialog& dialog)
{
    return dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled();
}

TEST_F(AnyKeycodeDialogTest, EvaluatesTheInitialKeycodeAndSelectsIt)
{
    AnyKeycodeDialog dialog("LSFT(KC_A)");
    EXPECT_EQ(dialog.windowTitle(), "Enter an arbitrary keycode");
    EXPECT_EQ(dialog.line_edit()->text(), "LSFT(KC_A)");
    // With the whole text selected, the first key typed replaces it.
    EXPECT_EQ(dialog.line_edit()->selectedText(), "LSFT(KC_A)");
    // LSFT contributes 0x200 and KC_A is 0x04, together 0x204.
    EXPECT_EQ(dialog.label()->text(), "Computed value: 0x204");
    EXPECT_EQ(dialog.value(), "LSFT(KC_A)");
    EXPECT_TRUE(ok_enabled(dialog));
}

TEST_F(AnyKeycodeDialogTest, EvaluatesEveryEditAsTheUserTypes)
{
    AnyKeycodeDialog dialog("");
    EXPECT_EQ(dialog.label()->text(), "Enter an expression");
    EXPECT_FALSE(ok_enabled(dialog));

    struct Step {
        const char* typed; // appended to what is there
        const char* label;
        const char* value;
    };
    // Typing "LT(2, KC_A)" one character at a time: the half-typed texts are invalid, the whole one computes.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The second step adds just the closing bracket. LT(2, KC_A) is then 0x4000 for the layer tap,
    // 2 << 8 for the layer and 0x04 for the key, which makes 0x4204. A null label stands for a
    // text that is only checked for its beginning.
    for (const Step& step : {Step{"LT(2, KC_A", nullptr, ""}, Step{")", "Computed value: 0x4204", "0x4204"}}) {
        QTest::keyClicks(dialog.line_edit(), step.typed);
        if (step.label)
            EXPECT_EQ(dialog.label()->text(), step.label);
        else
            EXPECT_TRUE(dialog.label()->text().startsWith("Invalid input")) << dialog.label()->text().toStdString();
        EXPECT_EQ(dialog.value(), step.value);
        // OK is expected to be enabled exactly when the step's value has at least one character.
        EXPECT_EQ(ok_enabled(dialog), *step.value != '\0');
    }

    dialog.line_edit()->setText("KC_NOPE");
    EXPECT_TRUE(dialog.label()->text().startsWith("Invalid input: ")) << dialog.label()->text().toStdString();
    EXPECT_FALSE(ok_enabled(dialog));

    dialog.line_edit()->setText("KC_ENT");
    // KC_ENT is a short alias: the value comes back under the full name, KC_ENTER.
    EXPECT_EQ(dialog.label()->text(), "Computed value: 0x28");
    EXPECT_EQ(dialog.value(), "KC_ENTER");

    dialog.line_edit()->setText("1/2");
    // Compared in full: this refusal carries no reason, whereas the one for KC_NOPE goes on after
    // a colon.
    EXPECT_EQ(dialog.label()->text(), "Invalid input");
    EXPECT_FALSE(ok_enabled(dialog));
}

// A keyboard of the 2022 numbering takes QMK's current names, also inside
// an expression; the value kept is the name the number is shown by.
TEST_F(AnyKeycodeDialogTest, TakesQmksCurrentNamesOnGenerationSix)
{
    // Opened before the dialog is built, and kept until the end because the names accepted here
    // depend on the keyboard.
    test::OpenedKeyboard opened(test::keyboard_options("", 0));
    AnyKeycodeDialog dialog("");
    // The number decides the name that is kept: QK_BOOT computes to 0x7C00, which is shown as
    // RESET. In the third case 0x100 for LCTL and 0x2F for the bracket give 0x12F.
    const struct {
        const char* typed;
        const char* label;
        const char* value;
    } cases[] = {
        {"CW_TOGG", "Computed value: 0x7C73", "CW_TOGG"},
        {"QK_BOOT", "Computed value: 0x7C00", "RESET"},
        {"LCTL(KC_LEFT_BRACKET)", "Computed value: 0x12F", "LCTL(KC_LBRACKET)"},
        {"MS_WHLU", "Computed value: 0xD9", "KC_WH_U"},
    };
    for (const auto& c : cases) {
        dialog.line_edit()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.label()->text(), c.label) << c.typed;
        EXPECT_EQ(dialog.value(), c.value) << c.typed;
        EXPECT_TRUE(ok_enabled(dialog)) << c.typed;
    }
}

TEST_F(AnyKeycodeDialogTest, AskIsModalWithoutBlockingAndReportsOnlyAnAcceptedValue)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    QStringList accepted;
    // A QPointer turns null when its object is destroyed, which lets the test see the dialog go.
    QPointer<AnyKeycodeDialog> dialog =
        AnyKeycodeDialog::ask("KC_A", &owner, [&](const QString& value) { accepted.append(value); });
    // The call came back with the dialog open and blocking the window underneath.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());

    dialog->line_edit()->setText("LCTL(KC_B)");
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(accepted, QStringList{"LCTL(KC_B)"});
    // An object given to deleteLater stays until its DeferredDelete event is handled. The test
    // runs no event loop here, so it sends those events itself.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "the dialog deletes itself when it closes";

    dialog = AnyKeycodeDialog::ask("KC_A", &owner, [&](const QString& value) { accepted.append(value); });
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // The list still holds the value from the first dialog; a report from the cancelled one would
    // make it two entries.
    EXPECT_EQ(accepted, QStringList{"LCTL(KC_B)"}) << "a cancelled dialog reports nothing";
}

} // namespace
// The reason a long expression is refused wraps over several lines; the dialog grows with it, so no line of it
// sits under the buttons.
TEST_F(AnyKeycodeDialogTest, ALongReasonStaysAboveTheButtons)
{
    // Starts with a short valid expression, so the dialog is laid out small before the long
    // refusal arrives.
    AnyKeycodeDialog dialog("KC_A");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.line_edit()->setText(
        "LT(1, LSFT(LCTL(LALT(KC_SPACE)))) | MT(MOD_LSFT, KC_A) + TD(300) * 7 - (KC_B + KC_C + KC_D + KC_E + (");
    // Layout changes are carried out through posted events; the geometry read below is current
    // only once they have been handled.
    QApplication::processEvents();

    ASSERT_TRUE(dialog.label()->text().startsWith("Invalid input")) << dialog.label()->text().toStdString();
    const QRect label = dialog.label()->geometry();
    // heightForWidth gives the height the wrapped text needs at this width, so a lower label would
    // cut lines off.
    EXPECT_GE(label.height(), dialog.label()->heightForWidth(label.width()));
    EXPECT_LE(label.bottom(), dialog.buttons()->geometry().top());
    // The dialog itself has to grow; buttons pushed down past its lower edge would satisfy the
    // check above.
    EXPECT_LE(dialog.buttons()->geometry().bottom(), dialog.rect().bottom());
}

} // namespace kelo
