#pragma once

class QMenuBar;
class QTabWidget;
class QWidget;

namespace kelo {

// Keys that reach the window's tabs from anywhere inside it, even from a page whose own tabs take Ctrl+Tab:
// Ctrl+PgDown and Ctrl+PgUp go to the next and the previous tab (round the ends), Alt+1 to Alt+9 to the first
// nine.
void add_tab_shortcuts(QWidget* window, QTabWidget* tabs);

// Gives every menu of `bar` a mnemonic of its own (the first letter of its title no other menu took), so that Alt
// and a letter opens it, and makes F10 open the first menu. Titles that carry one already keep it.
void add_menu_mnemonics(QMenuBar* bar);

} // namespace kelo
