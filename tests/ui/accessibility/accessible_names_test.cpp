#include "sim/sim_dynamic.h"
#include "ui/accessibility/accessible_tree.h"
#include "ui/main_window.h"
#include "ui/support/editor_fixture.h"
#include "ui/support/main_window_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>

namespace {

using kelo::MainWindow;

class AccessibleNamesTest : public kelo::test::MainWindowFixture {
protected:
    MainWindow& open_demo()
    {
        // Every tab the window has: the demo keyboard's lighting, layout options and settings, and a few entries
        // of each dynamic table.
        kelo::sim::SimOptions options = kelo::test::EditorFixture::demo_keyboard();
        options.dynamic = kelo::sim::dynamic_entries_pattern(2, 2, 2);
        backend_->plug(options);
        MainWindow& window = open_window();
        window.resize(1200, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }
};

// A screen reader user walks every tab: each control they can reach says what it is.
TEST_F(AccessibleNamesTest, EveryReachableControlOfEveryTabHasAName)
{
    MainWindow& window = open_demo();
    QStringList titles;
    for (int i = 0; i < window.tabs()->count(); ++i)
        titles << window.tabs()->tabText(i);
    for (const char* title : {"Keymap", "Macros", "Tap Dance", "Combos", "Key Overrides", "QMK Settings"})
        EXPECT_TRUE(titles.contains(QString::fromLatin1(title))) << title;
    for (int i = 0; i < window.tabs()->count(); ++i) {
        window.tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        const QString tab = window.tabs()->tabText(i);
        // Every page of the tab's own tabs (the settings' groups, the macros, the entries) in turn.
        QStringList unnamed = kelo::test::unnamed_controls(&window);
        for (QTabWidget* inner : window.tabs()->currentWidget()->findChildren<QTabWidget*>()) {
            if (!inner->isVisible())
                continue;
            for (int page = 1; page < inner->count(); ++page) {
                inner->setCurrentIndex(page);
                QApplication::processEvents();
                for (const QString& control : kelo::test::unnamed_controls(inner))
                    unnamed << inner->tabText(page) + QStringLiteral(": ") + control;
            }
            inner->setCurrentIndex(0);
        }
        EXPECT_TRUE(unnamed.isEmpty()) << tab.toStdString() << ": " << unnamed.size() << " unnamed\n  "
                                       << unnamed.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
