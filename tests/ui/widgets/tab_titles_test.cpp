/*
 * Checks that set_tab_titles renames the tabs of a shown QTabWidget while the bar stays visible,
 * keeps its focus state and lays its tabs out again. One parameterised test builds the tabs, puts
 * the focus where the case wants it, renames them and then compares titles, focus and tab
 * positions.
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

// The tabs start as "before", are given "set" and must end as "after", which differs from "set"
// when the counts do not match.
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
    QTabWidget tabs;
    // Something else on the pages could take the focus.
    for (const QString& title : c.before)
        tabs.addTab(new QLineEdit(), title);
    tabs.resize(400, 300);
    tabs.show();
    QApplication::processEvents();
    tabs.activateWindow();
    if (c.bar_focused)
        tabs.tabBar()->setFocus();
    else
        tabs.tabBar()->clearFocus();
    // Focus needs an active window, so the starting state is asserted before it is compared with
    // the state afterwards.
    const bool had_focus = tabs.tabBar()->hasFocus();
    ASSERT_EQ(had_focus, c.bar_focused);

    kelo::set_tab_titles(tabs, c.set);

    EXPECT_EQ(titles_of(tabs), c.after);
    EXPECT_TRUE(tabs.tabBar()->isVisible());
    EXPECT_EQ(tabs.tabBar()->hasFocus(), had_focus);
    QApplication::processEvents();
    // The tabs were laid out for their new titles: each is wider than its text, side by side.
    const QTabBar& bar = *tabs.tabBar();
    // QRect::right() is the last pixel inside: a tab at 0 with width 50 ends at 49, and its
    // neighbour must start at 50.
    for (int i = 0; i < tabs.count(); ++i) {
        EXPECT_GT(bar.tabRect(i).width(), bar.fontMetrics().horizontalAdvance(bar.tabText(i))) << i;
        if (i > 0) {
            EXPECT_EQ(bar.tabRect(i).left(), bar.tabRect(i - 1).right() + 1) << i;
        }
    }
}

// Surplus titles are ignored, and tabs without a new title keep the old one. The "None" case sets
// the titles the tabs already have.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTabTitlesTest,
    testing::Values(
        TitleCase{"Several", {"M0", "M1", "M2"}, {"M0*", "M1", "A much longer title"}, {"M0*", "M1", "A much longer title"},
                  false},
        TitleCase{"One", {"M0", "M1", "M2"}, {"M0", "M1*", "M2"}, {"M0", "M1*", "M2"}, false},
        TitleCase{"None", {"1", "2"}, {"1", "2"}, {"1", "2"}, false},
        TitleCase{"MoreTitlesThanTabs", {"1", "2"}, {"1*", "2*", "3*"}, {"1*", "2*"}, false},
        TitleCase{"FewerTitlesThanTabs", {"1", "2", "3"}, {"1*"}, {"1*", "2", "3"}, false},
        TitleCase{"SeveralWithTheBarFocused", {"a", "b", "c"}, {"a*", "b*", "c*"}, {"a*", "b*", "c*"}, true}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

} // namespace
