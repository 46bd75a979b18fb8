/*
 * Tests the boxes of ui/message_box.h without a user: while a MessageBoxAnswers object lives, the
 * show and ask functions take their result from it and record each request there. Answers given in
 * advance are used up in order, and a box that finds none left gets the result that closing it
 * would give. The objects nest, with current() naming the one in force, so the scope and the order
 * of destruction matter. Critical and warning texts are also expected in the log.
 */
#include "ui/message_box.h"

#include "core/util/error.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kelo::MessageBoxAnswers;

TEST(MessageBoxAnswers, AnswersInOrderAndRecordsWhatWasAsked)
{
    // Two answers for three boxes: the questions use up No and then Yes, and the warning, which
    // finds none left, is still recorded.
    MessageBoxAnswers answers{QMessageBox::No, QMessageBox::Yes};

    EXPECT_EQ(kelo::ask_question(nullptr, QString(), QStringLiteral("first?")), QMessageBox::No);
    EXPECT_EQ(kelo::ask_question(nullptr, QStringLiteral("Title"), QStringLiteral("second?")), QMessageBox::Yes);
    kelo::show_warning(nullptr, QString(), QStringLiteral("careful"));

    EXPECT_EQ(answers.texts(), (QStringList{"first?", "second?", "careful"}));
    EXPECT_EQ(answers.unused(), 0);
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].icon, QMessageBox::Question);
    EXPECT_EQ(answers.shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answers.shown()[1].title, QStringLiteral("Title"));
    EXPECT_EQ(answers.shown()[2].icon, QMessageBox::Warning);
    EXPECT_EQ(answers.shown()[2].buttons, QMessageBox::Ok);
}

struct EscapeCase {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton expected;
};

TEST(MessageBoxAnswers, ABoxWithoutAnAnswerGetsWhatClosingItGives)
{
    // With Yes and No, closing means No; with Ok and Cancel it means Cancel; a lone Ok counts as
    // Ok. A lone Yes must not pass for consent, so the result is NoButton.
    for (const EscapeCase& c :
         {EscapeCase{QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
          EscapeCase{QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
          EscapeCase{QMessageBox::Ok, QMessageBox::Ok}, EscapeCase{QMessageBox::Yes, QMessageBox::NoButton}}) {
        // A new object for each case, so the count of shown boxes starts from zero every time.
        MessageBoxAnswers answers;
        kelo::MessageBoxRequest request;
        request.buttons = c.buttons;
        EXPECT_EQ(kelo::show_message_box(nullptr, request), c.expected) << c.buttons;
        EXPECT_EQ(answers.shown().size(), 1u);
    }
}

TEST(MessageBoxAnswers, AnAnswerTheBoxDoesNotOfferIsAMistake)
{
    MessageBoxAnswers answers{QMessageBox::Yes};
    try {
        // The text holds a literal %1 to check that it comes through unchanged in the error
        // message, where it could be mistaken for a placeholder. 0x4000 is the value of
        // QMessageBox::Yes.
        kelo::show_information(nullptr, QString(), QStringLiteral("done %1"));
        FAIL() << "no error";
    } catch (const kelo::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("the answer 0x4000 given in advance is not a button of the box \"done %1\""));
    }
}

TEST(MessageBoxAnswers, TheInnermostAnswers)
{
    MessageBoxAnswers outer{QMessageBox::Yes};
    {
        MessageBoxAnswers inner{QMessageBox::No};
        EXPECT_EQ(MessageBoxAnswers::current(), &inner);
        EXPECT_EQ(kelo::ask_question(nullptr, QString(), QStringLiteral("inner?")), QMessageBox::No);
    }
    EXPECT_EQ(MessageBoxAnswers::current(), &outer);
    EXPECT_EQ(kelo::ask_question(nullptr, QString(), QStringLiteral("outer?")), QMessageBox::Yes);
    // The inner question is absent here: a box is recorded by the innermost object alone.
    EXPECT_EQ(outer.texts(), QStringList{"outer?"});
}

} // namespace

namespace {

// What a box reported as gone wrong is in kelo.log after the box is closed; plain information is not.
TEST(MessageBoxLog, ErrorsAndWarningsABoxShowsAreLogged)
{
    kelo::test::LogCapture log;
    MessageBoxAnswers answers;

    kelo::show_critical(nullptr, QString(), QStringLiteral("the macro is too big"));
    kelo::show_warning(nullptr, QString(), QStringLiteral("Could not write /x: denied"));
    kelo::show_information(nullptr, QString(), QStringLiteral("Layout restored."));

    // Whole lists are compared, so a text logged twice or at the wrong one of these two levels
    // fails too.
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList{"the macro is too big"});
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{"Could not write /x: denied"});
    EXPECT_EQ(answers.shown().size(), 3u);
}

TEST(MessageBoxAnswers, ADestructiveQuestionDefaultsToNo)
{
    MessageBoxAnswers answers;
    // With no answer prepared, No is what closing a Yes/No box gives anyway, so the default button
    // is checked separately below.
    EXPECT_EQ(kelo::ask_destructive_question(nullptr, QString(), QStringLiteral("Reset?")), QMessageBox::No);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answers.shown()[0].default_button, QMessageBox::No);
}

} // namespace

TEST(MessageBoxAnswers, AnswersEndedOutOfOrderLeaveNoneBehind)
{
    // Held by pointer because locals would be destroyed in reverse order, and this test needs the
    // outer one to go first. The list type is spelled out since make_unique cannot deduce it from
    // braces.
    auto outer =
        std::make_unique<MessageBoxAnswers>(std::initializer_list<QMessageBox::StandardButton>{QMessageBox::Yes});
    auto inner = std::make_unique<MessageBoxAnswers>();
    outer.reset();
    EXPECT_EQ(MessageBoxAnswers::current(), inner.get());
    inner.reset();
    // Must be null and not the outer object, which is already destroyed: going back to it would
    // leave a dangling pointer.
    EXPECT_EQ(MessageBoxAnswers::current(), nullptr);
}
