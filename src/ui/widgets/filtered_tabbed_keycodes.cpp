/*
 * Holds the picker's pages and decides which of them appear in the tab bar. All pages are made
 * once and live as long as the widget; recreate_keycode_buttons() refills them under the filter
 * and puts only those with buttons into the bar, in the order of make_tabs(). Clicks from the
 * pages pass through on_keycode_changed(), which sends them on in canonical form, and language
 * changes reach the pages through on_keymap_override().
 */
#include "ui/widgets/filtered_tabbed_keycodes.h"

#include "core/keycodes/keycode.h"
#include "ui/widgets/keycode_tab.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelo {

namespace {

using R = KeycodeRegistry;

QString tr_tab(const QString& label)
{
    // The context must be the one given to QT_TRANSLATE_NOOP in make_tabs(); with another the
    // lookup fails and the untranslated label is shown.
    return QCoreApplication::translate("TabbedKeycodes", label.toUtf8().constData());
}

// The picker's categories. Each list of alternatives ends with a plain list that always fits.
std::vector<Tab*> make_tabs(QWidget* parent)
{
    // Texts for the translation tools; the pages keep the untranslated labels.
    static const char* const labels[] = {
        QT_TRANSLATE_NOOP("TabbedKeycodes", "Basic"),     QT_TRANSLATE_NOOP("TabbedKeycodes", "ISO/JIS"),
        QT_TRANSLATE_NOOP("TabbedKeycodes", "Layers"),    QT_TRANSLATE_NOOP("TabbedKeycodes", "Quantum"),
        QT_TRANSLATE_NOOP("TabbedKeycodes", "Backlight"), QT_TRANSLATE_NOOP("TabbedKeycodes", "App, Media and Mouse"),
        QT_TRANSLATE_NOOP("TabbedKeycodes", "MIDI"),      QT_TRANSLATE_NOOP("TabbedKeycodes", "Tap Dance"),
        QT_TRANSLATE_NOOP("TabbedKeycodes", "User"),      QT_TRANSLATE_NOOP("TabbedKeycodes", "Macro"),
    };
    // The numbers passed below are positions in `labels`, so an entry inserted there shifts the
    // labels of all pages after it.
    auto label = [](int i) { return QString::fromLatin1(labels[i]); };

    // The order of the pushes is the order of the tabs.
    std::vector<Tab*> tabs;
    // The smaller the drawn keyboard, the more lists go with it: ansi_80 adds the numpad, ansi_70
    // the navigation keys as well, and the last alternative, without a keyboard, takes the whole
    // basic list.
    tabs.push_back(new Tab(
        label(0),
        {
            {QStringLiteral("ansi_100"), {&R::KEYCODES_SPECIAL, &R::KEYCODES_SHIFTED}},
            {QStringLiteral("ansi_80"), {&R::KEYCODES_SPECIAL, &R::KEYCODES_BASIC_NUMPAD, &R::KEYCODES_SHIFTED}},
            {QStringLiteral("ansi_70"),
             {&R::KEYCODES_SPECIAL, &R::KEYCODES_BASIC_NUMPAD, &R::KEYCODES_BASIC_NAV, &R::KEYCODES_SHIFTED}},
            {QString(), {&R::KEYCODES_SPECIAL, &R::KEYCODES_BASIC, &R::KEYCODES_SHIFTED}},
        },
        true, parent));
    tabs.push_back(
        new Tab(label(1),
                {
                    {QStringLiteral("iso_100"), {&R::KEYCODES_SPECIAL, &R::KEYCODES_SHIFTED, &R::KEYCODES_ISO_KR}},
                    {QStringLiteral("iso_80"),
                     {&R::KEYCODES_SPECIAL, &R::KEYCODES_BASIC_NUMPAD, &R::KEYCODES_SHIFTED, &R::KEYCODES_ISO_KR}},
                    {QStringLiteral("iso_70"),
                     {&R::KEYCODES_SPECIAL, &R::KEYCODES_BASIC_NUMPAD, &R::KEYCODES_BASIC_NAV, &R::KEYCODES_SHIFTED,
                      &R::KEYCODES_ISO_KR}},
                    {QString(), {&R::KEYCODES_ISO}},
                },
                true, parent));
    tabs.push_back(new SimpleTab(label(2), {&R::KEYCODES_LAYERS}, parent));
    // The last alternative lists the modifiers as plain buttons, in place of the drawn mods
    // keyboards.
    tabs.push_back(new Tab(label(3),
                           {
                               {QStringLiteral("mods"), {&R::KEYCODES_BOOT, &R::KEYCODES_QUANTUM}},
                               {QStringLiteral("mods_narrow"), {&R::KEYCODES_BOOT, &R::KEYCODES_QUANTUM}},
                               {QString(), {&R::KEYCODES_BOOT, &R::KEYCODES_MODIFIERS, &R::KEYCODES_QUANTUM}},
                           },
                           false, parent));
    tabs.push_back(new SimpleTab(label(4), {&R::KEYCODES_BACKLIGHT}, parent));
    tabs.push_back(new SimpleTab(label(5), {&R::KEYCODES_MEDIA}, parent));
    tabs.push_back(new SimpleTab(label(6), {&R::KEYCODES_MIDI}, parent));
    tabs.push_back(new SimpleTab(label(7), {&R::KEYCODES_TAP_DANCE}, parent));
    tabs.push_back(new SimpleTab(label(8), {&R::KEYCODES_USER}, parent));
    tabs.push_back(new SimpleTab(label(9), {&R::KEYCODES_MACRO}, parent));
    return tabs;
}

} // namespace

FilteredTabbedKeycodes::FilteredTabbedKeycodes(KeycodeFilter filter, QWidget* parent)
    : QTabWidget(parent), filter_(filter), tabs_(make_tabs(this))
{
    for (Tab* tab : tabs_) {
        // Pages are children of this widget from the start; one left out of the bar would
        // otherwise appear on top of it when the picker is shown.
        tab->hide();
        connect(tab, &Tab::keycode_changed, this, &FilteredTabbedKeycodes::on_keycode_changed);
    }
    recreate_keycode_buttons();
    // Registered after the pages have been filled, since a language change goes through all of
    // them.
    KeycodeDisplay::notify_keymap_override(this);
}

FilteredTabbedKeycodes::~FilteredTabbedKeycodes()
{
    // Must happen while tabs_ still exists: a later language change would call into a destroyed
    // object.
    KeycodeDisplay::unregister_keymap_override(this);
}

void FilteredTabbedKeycodes::recreate_keycode_buttons()
{
    std::vector<Tab*> wanted;
    for (Tab* tab : tabs_) {
        // Pages outside the bar are remade too, because a newly opened keyboard may give them
        // buttons.
        tab->recreate_buttons(filter_);
        if (tab->has_buttons())
            wanted.push_back(tab);
    }
    std::vector<Tab*> present;
    for (int i = 0; i < count(); ++i)
        present.push_back(static_cast<Tab*>(widget(i)));
    // Same pages in the same order: the bar stays untouched, and with it the current page.
    if (present == wanted)
        return;

    // Null on the first call, when the bar is still empty; the search at the end then finds
    // nothing to restore.
    Tab* current = static_cast<Tab*>(currentWidget());
    // Removing the current page would make a neighbour current, and every page shown so would build its buttons:
    // the others go first, from the end, and the current one last, when none is left to take its place.
    for (int i = count() - 1; i >= 0; --i) {
        if (widget(i) != current)
            removeTab(i);
    }
    while (count() > 0)
        removeTab(0);
    for (Tab* tab : wanted)
        addTab(tab, tr_tab(tab->label()));
    // The first page added to an empty bar becomes current, so the old one has to be chosen again.
    // If MIDI was current and Layers drops out, MIDI is restored; if MIDI itself drops out, the
    // first page stays current.
    if (std::find(wanted.begin(), wanted.end(), current) != wanted.end())
        setCurrentWidget(current);
}

void FilteredTabbedKeycodes::on_keymap_override()
{
    for (Tab* tab : tabs_)
        tab->relabel();
}

Tab* FilteredTabbedKeycodes::tab(const QString& label) const
{
    for (Tab* tab : tabs_) {
        if (tab->label() == label)
            return tab;
    }
    return nullptr;
}

void FilteredTabbedKeycodes::on_keycode_changed(const QString& code)
{
    // "Any" is not passed on as a keycode but has a signal of its own. Other names arrive raw,
    // such as "LSFT(kc)", and are normalized here.
    if (code == QLatin1String("Any"))
        emit anykey();
    else
        emit keycode_changed(Keycode::normalize(code));
}

} // namespace kelo
