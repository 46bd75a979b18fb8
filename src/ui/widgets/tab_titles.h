#pragma once

#include <QStringList>

class QTabWidget;

namespace kelo {

// Gives tab i the title titles[i] (tabs beyond the list keep theirs). Every title set lays the whole tab bar out
// again, so with a hundred pages setting them one by one costs a hundred layouts of a hundred tabs: only the titles
// that differ are set, and when several do, the bar lays out once for all of them.
void set_tab_titles(QTabWidget& tabs, const QStringList& titles);

// While it lives, tabs added to or removed from `tabs` are laid out once, when it ends, instead of once per tab: a
// shown tab widget lays its whole bar out again on every change, so a hundred pages cost a hundred layouts of a
// hundred tabs. It does so by hiding the tab widget, which nothing paints in between; a tab widget holding the focus
// would lose it, so that one is left as it is.
class TabChangeBatch {
public:
    explicit TabChangeBatch(QTabWidget& tabs);
    ~TabChangeBatch();
    TabChangeBatch(const TabChangeBatch&) = delete;
    TabChangeBatch& operator=(const TabChangeBatch&) = delete;

private:
    QTabWidget& tabs_;
    bool hidden_ = false;
};

} // namespace kelo
