#include "ui/widgets/tab_titles.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace kelo {

void set_tab_titles(QTabWidget& tabs, const QStringList& titles)
{
    const int count = std::min(tabs.count(), static_cast<int>(titles.size()));
    std::vector<int> changed;
    for (int i = 0; i < count; ++i)
        if (tabs.tabText(i) != titles[i])
            changed.push_back(i);
    if (changed.empty())
        return;
    QTabBar* bar = tabs.tabBar();
    // A bar that is not on screen only notes that its layout is stale, and lays out when shown again. Nothing is
    // painted in between; a bar holding the focus would lose it, so that one is left as it is.
    const bool batch = changed.size() > 1 && bar->isVisible() && !bar->hasFocus();
    if (!batch) {
        for (int i : changed)
            tabs.setTabText(i, titles[i]);
        return;
    }
    // Through the bar: the tab widget would ask it for the current tab's place after every title, and so lay it
    // out each time. The bar asks the tab widget to lay out again once it has.
    bar->hide();
    for (int i : changed)
        bar->setTabText(i, titles[i]);
    bar->show();
}

TabChangeBatch::TabChangeBatch(QTabWidget& tabs) : tabs_(tabs)
{
    QWidget* focus = QApplication::focusWidget();
    if (tabs_.isHidden() || (focus && (focus == &tabs_ || tabs_.isAncestorOf(focus))))
        return;
    tabs_.hide();
    hidden_ = true;
}

TabChangeBatch::~TabChangeBatch()
{
    if (hidden_)
        tabs_.show();
}

} // namespace kelo
