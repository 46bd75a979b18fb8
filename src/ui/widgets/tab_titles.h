#pragma once

#include <QStringList>

class QTabWidget;

namespace kelo {

// Gives tab i the title titles[i] (tabs beyond the list keep theirs). Every title set lays the whole tab bar out
// again, so with a hundred pages setting them one by one costs a hundred layouts of a hundred tabs: only the titles
// that differ are set, and when several do, the bar lays out once for all of them.
void set_tab_titles(QTabWidget& tabs, const QStringList& titles);

} // namespace kelo
