/*
 * Checks two ways of changing many tabs of a QTabWidget at once: giving it a list of titles, and
 * adding or removing tabs while a scoped batch object lives. Both parameterised tests show a real
 * widget, put the focus in a known place, make the change, and then check visibility, focus and
 * tab geometry. Events are processed before the change, so that the window is up and can take the
 * focus, and again before the tab rectangles are measured.
 */
#include "ui/widgets/tab_titles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace {

QStringList titles_of(const QTabWidget& tabs)
{
    QStringList out;
    for (int i = 0; i < tabs.count(); ++i)
        out.push_back(tabs.tabText(i));
    return out;
}

// `after` is kept apart from `set` because the two may differ in length: a surplus title is
// ignored, and a tab beyond the list keeps its own. Setting {"1*"} on {"1", "2", "3"} gives {"1*",
// "2", "3"}.
struct TitleCase {
    const char* name;
    QStringList before;
    QStringList set;
    QStringList after;
    bool bar_focused;
};

class SetTabTitlesTest : public testing::TestWithParam<TitleCase> {};

TEST_P(SetTabTitlesTest, GivesEachTabItsTitleAndLeavesTheBarUsable)
{
    const TitleCase& c = GetParam();
    // The tab widget takes ownership of the pages added to it, so the line edits are deleted with
    // it.
    QTabWidget tabs;
    // Something else on the pages could take the focus.
    for (const QString& title : c.before)
        tabs.addTab(new QLineEdit(), title);
    tabs.resize(400, 300);
    tabs.show();
    QApplication::processEvents();
    // Only a widget in the active window gets the keyboard focus, so this comes before setFocus.
    tabs.activateWindow();
    if (c.bar_focused)
        tabs.tabBar()->setFocus();
    else
        tabs.tabBar()->clearFocus();
    const bool had_focus = tabs.tabBar()->hasFocus();
    // Without this check, a bar that failed to take the focus would let the comparison after the
    // call pass as false against false.
    ASSERT_EQ(had_focus, c.bar_focused);

    kelo::set_tab_titles(tabs, c.set);

    EXPECT_EQ(titles_of(tabs), c.after);
    // Visibility and focus are checked before events run again, so they must be right as soon as
    // the call returns.
    EXPECT_TRUE(tabs.tabBar()->isVisible());
    EXPECT_EQ(tabs.tabBar()->hasFocus(), had_focus);
    QApplication::processEvents();
    // The tabs were laid out for their new titles: each is wider than its text, side by side.
    const QTabBar& bar = *tabs.tabBar();
    for (int i = 0; i < tabs.count(); ++i) {
        EXPECT_GT(bar.tabRect(i).width(), bar.fontMetrics().horizontalAdvance(bar.tabText(i))) << i;
        if (i > 0) {
            // QRect::right() is left + width - 1: a tab at 0 that is 50 wide ends at 49, and its
            // neighbour starts at 50.
            EXPECT_EQ(bar.tabRect(i).left(), bar.tabRect(i - 1).right() + 1) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetTabTitlesTest,
    testing::Values(TitleCase{"Several",
                              {"M0", "M1", "M2"},
                              {"M0*", "M1", "A much longer title"},
                              {"M0*", "M1", "A much longer title"},
                              false},
                    TitleCase{"One", {"M0", "M1", "M2"}, {"M0", "M1*", "M2"}, {"M0", "M1*", "M2"}, false},
                    TitleCase{"None", {"1", "2"}, {"1", "2"}, {"1", "2"}, false},
                    TitleCase{"MoreTitlesThanTabs", {"1", "2"}, {"1*", "2*", "3*"}, {"1*", "2*"}, false},
                    TitleCase{"FewerTitlesThanTabs", {"1", "2", "3"}, {"1*"}, {"1*", "2", "3"}, false},
                    TitleCase{
                        "SeveralWithTheBarFocused", {"a", "b", "c"}, {"a*", "b*", "c*"}, {"a*", "b*", "c*"}, true}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

struct BatchCase {
    const char* name;
    int before;
    int after;
    // Where the focus is while the tabs change: nowhere in the tab widget, on its bar, or on a page.
    enum { Outside, Bar, Page } focus;
};

class TabChangeBatchTest : public testing::TestWithParam<BatchCase> {};

// Whatever the batch does to draw less, the tab widget comes out as if the tabs had been changed one by one: shown,
// every tab laid out for its title, the current page on screen, and the focus where it was.
TEST_P(TabChangeBatchTest, LeavesTheTabsShownLaidOutAndFocusedAsBefore)
{
    const BatchCase& c = GetParam();
    QWidget window;
    auto* outside = new QLineEdit(&window);
    auto* tabs = new QTabWidget(&window);
    tabs->move(0, 40);
    tabs->resize(400, 300);
    std::vector<QLineEdit*> pages;
    // One page is made for each tab of the larger count, so going from 2 to 40 makes 40 pages and
    // adds the last 38 inside the batch.
    for (int i = 0; i < std::max(c.before, c.after); ++i)
        pages.push_back(new QLineEdit());
    for (int i = 0; i < c.before; ++i)
        tabs->addTab(pages[static_cast<size_t>(i)], QString::number(i + 1));
    window.resize(400, 360);
    window.show();
    QApplication::processEvents();
    window.activateWindow();
    // In the page case this is the first page, which stays current because no other is selected,
    // and which survives the removal from 40 tabs to 3.
    QWidget* focus = c.focus == BatchCase::Outside ? static_cast<QWidget*>(outside)
                     : c.focus == BatchCase::Bar   ? static_cast<QWidget*>(tabs->tabBar())
                                                   : tabs->currentWidget();
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());

    {
        // The block ends the batch before the checks, so they see the widget as the batch's
        // destructor leaves it.
        const kelo::TabChangeBatch batch(*tabs);
        // Removing from the end keeps the indexes of the remaining tabs, and with them the current
        // page.
        while (tabs->count() > c.after)
            tabs->removeTab(tabs->count() - 1);
        for (int i = tabs->count(); i < c.after; ++i)
            tabs->addTab(pages[static_cast<size_t>(i)], QString::number(i + 1));
    }

    EXPECT_TRUE(tabs->isVisible());
    EXPECT_TRUE(focus->hasFocus());
    ASSERT_EQ(tabs->count(), c.after);
    EXPECT_TRUE(tabs->currentWidget()->isVisible());
    QApplication::processEvents();
    const QTabBar& bar = *tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_GT(bar.tabRect(i).width(), bar.fontMetrics().horizontalAdvance(bar.tabText(i))) << i;
        if (i > 0) {
            EXPECT_EQ(bar.tabRect(i).left(), bar.tabRect(i - 1).right() + 1) << i;
        }
    }
    // removeTab takes a page out without deleting it, so the removed ones are deleted here. A
    // deleted child leaves its parent's list, so the window does not delete it a second time.
    for (QLineEdit* page : pages)
        if (tabs->indexOf(page) < 0)
            delete page;
}

INSTANTIATE_TEST_SUITE_P(Cases, TabChangeBatchTest,
                         testing::Values(BatchCase{"Added", 2, 40, BatchCase::Outside},
                                         BatchCase{"Removed", 40, 3, BatchCase::Outside},
                                         BatchCase{"AddedWithTheBarFocused", 2, 40, BatchCase::Bar},
                                         BatchCase{"RemovedWithAPageFocused", 40, 3, BatchCase::Page}),
                         [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

} // namespace
