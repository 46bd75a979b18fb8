/*
 * Adds keyboard access to a window's tabs and menus. The shortcuts look at the tabs and menus when
 * a key is pressed, so tabs added later are reached too. Mnemonics are worked out once, from the
 * titles at the time of the call, so the menus must be in the bar by then.
 */
#include "ui/window_shortcuts.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QTabWidget>

namespace kelo {

namespace {

// The letter after a single "&" in `title`, else a null character.
QChar mnemonic_of(const QString& title)
{
    // Stops one short of the end, so a trailing "&" counts as no mnemonic. "&File" gives 'f';
    // "A&&B" gives none.
    for (int i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != QLatin1Char('&'))
            continue;
        if (title[i + 1] != QLatin1Char('&'))
            return title[i + 1].toLower();
        // Skips the second half of "&&", which would otherwise be taken for the start of a
        // mnemonic.
        ++i;
    }
    return QChar();
}

} // namespace

void add_tab_shortcuts(QWidget* window, QTabWidget* tabs)
{
    // Adding `count` keeps the left side of % from going negative: with 5 tabs, a step back from
    // tab 0 gives (0 - 1 + 5) % 5 = 4. The check for a positive count also prevents a division by
    // zero.
    const auto step = [tabs](int offset) {
        const int count = tabs->count();
        if (count > 0 && tabs->isEnabled())
            tabs->setCurrentIndex((tabs->currentIndex() + offset + count) % count);
    };
    // `tabs` is the context object, so the connection ends with it and the lambda never uses a
    // deleted widget.
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+PgDown")), window), &QShortcut::activated, tabs,
                     [step] { step(1); });
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+PgUp")), window), &QShortcut::activated, tabs,
                     [step] { step(-1); });
    for (int n = 1; n <= 9; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+%1").arg(n)), window);
        QObject::connect(shortcut, &QShortcut::activated, tabs, [tabs, n] {
            if (n <= tabs->count() && tabs->isEnabled())
                tabs->setCurrentIndex(n - 1);
        });
    }
}

void add_menu_mnemonics(QMenuBar* bar)
{
    QSet<QChar> taken;
    const QList<QAction*> menus = bar->actions();
    // Existing mnemonics are collected before any is handed out. With "File" and "&Find", 'f' is
    // already taken, so the first becomes "F&ile".
    for (const QAction* action : menus)
        if (const QChar c = mnemonic_of(action->text()); !c.isNull())
            taken.insert(c);
    for (QAction* action : menus) {
        QString title = action->text();
        if (title.isEmpty() || !mnemonic_of(title).isNull())
            continue;
        // A literal "&" in a title without a mnemonic reads as one once the title has a mnemonic.
        title.replace(QStringLiteral("&"), QStringLiteral("&&"));
        // "R&D", by now "R&&D", becomes "&R&&D" if 'r' is free. A title with no free letter or
        // digit gets no mnemonic.
        for (int i = 0; i < title.size(); ++i) {
            const QChar c = title[i].toLower();
            if (!c.isLetterOrNumber() || taken.contains(c))
                continue;
            taken.insert(c);
            title.insert(i, QLatin1Char('&'));
            break;
        }
        if (QMenu* menu = action->menu())
            menu->setTitle(title);
        else
            action->setText(title);
    }
    // The shortcut goes to the window the bar is in at this moment, so the bar must be placed in
    // its window first. Hidden or disabled entries and those without a menu are passed over.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        for (QAction* action : bar->actions())
            if (action->isVisible() && action->isEnabled() && action->menu()) {
                bar->setActiveAction(action);
                return;
            }
    });
}

} // namespace kelo
