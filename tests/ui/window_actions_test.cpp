/*
 * Checks the set of QAction objects that WindowActions creates, without a window: it is built with
 * a null parent and its children are searched by object name. The first test ties names, pointers
 * and the total count together, so a new command needs a unique name and a new count here. The
 * others drive set_history and set_keyboard and read back the enabled state, visibility and label,
 * where an empty string means there is nothing to offer.
 */
#include "ui/window_actions.h"

#include "core/keycodes/keymaps.h"
#include "ui/themes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QSet>

namespace {

using kelo::WindowActions;

TEST(WindowActions, EveryCommandIsFoundByANameOfItsOwn)
{
    const WindowActions actions(nullptr);
    const QList<QAction*> all = actions.findChildren<QAction*>();
    QSet<QString> names;
    for (const QAction* action : all) {
        // An action without a name is reported by its text, as it has no name to print.
        EXPECT_FALSE(action->objectName().isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(names.contains(action->objectName())) << action->objectName().toStdString();
        names.insert(action->objectName());
    }
    // Nineteen commands, one entry per label language and one per theme with "System".
    EXPECT_EQ(all.size(), 19 + static_cast<int>(kelo::KEYMAPS.size()) + 1 + kelo::Theme::names().size());
    EXPECT_EQ(actions.findChild<QAction*>(QStringLiteral("undo")), actions.undo);
    // Pins the order of the group too: a language inserted ahead of index 17 breaks this line.
    EXPECT_EQ(actions.findChild<QAction*>(QStringLiteral("keyboard_layout_russian")),
              actions.keyboard_layouts->actions().at(17));
    EXPECT_EQ(actions.findChild<QAction*>(QStringLiteral("theme_System"))->data().toString(), QStringLiteral("System"));
}

TEST(WindowActions, UndoAndRedoNameTheirChangeAndAreDisabledWithoutOne)
{
    WindowActions actions(nullptr);
    EXPECT_FALSE(actions.undo->isEnabled());
    EXPECT_FALSE(actions.redo->isEnabled());
    EXPECT_EQ(actions.undo->text(), QStringLiteral("Undo"));

    actions.set_history(QStringLiteral("macro change"), QString());
    EXPECT_TRUE(actions.undo->isEnabled());
    EXPECT_EQ(actions.undo->text(), QStringLiteral("Undo macro change"));
    EXPECT_FALSE(actions.redo->isEnabled());
    EXPECT_EQ(actions.redo->text(), QStringLiteral("Redo"));

    // Each call sets both sides anew, so the empty undo text also clears "macro change" from the
    // label.
    actions.set_history(QString(), QStringLiteral("combo change"));
    EXPECT_FALSE(actions.undo->isEnabled());
    EXPECT_EQ(actions.undo->text(), QStringLiteral("Undo"));
    EXPECT_EQ(actions.redo->text(), QStringLiteral("Redo combo change"));
}

TEST(WindowActions, TheKeyboardEntryNamesTheOpenKeyboardAndHidesWithoutOne)
{
    WindowActions actions(nullptr);
    EXPECT_FALSE(actions.about_keyboard->isVisible());
    actions.set_keyboard(QStringLiteral("Demo board"));
    EXPECT_TRUE(actions.about_keyboard->isVisible());
    EXPECT_EQ(actions.about_keyboard->text(), QStringLiteral("About Demo board..."));
    actions.set_keyboard(QString());
    EXPECT_FALSE(actions.about_keyboard->isVisible());
}

} // namespace
