/*
 * Searches the keycodes for a text and offers the matches as buttons below a status line. search()
 * keeps every match in matches_, passes at most MAX_BUTTONS of them to display_ and words the
 * status line by the total; a choice made in display_ leaves through keycode_changed.
 */
#include "ui/widgets/keycode_search_results.h"

#include "core/keycodes/keycode_search.h"
#include "ui/widgets/keycode_tab.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace kelo {

namespace {

QString tr_search(const char* text)
{
    return QCoreApplication::translate("TabbedKeycodes", text);
}

} // namespace

KeycodeSearchResults::KeycodeSearchResults(QWidget* parent) : QScrollArea(parent)
{
    QVBoxLayout* column = make_keycode_page(*this);
    // Read only after make_keycode_page, which gives the scroll area its content widget.
    QWidget* content = widget();
    status_ = new QLabel(content);
    status_->setWordWrap(true);
    column->addWidget(status_);
    display_ = new AlternativeDisplay(QString(), false, content);
    display_->ensure_built();
    connect(display_, &AlternativeDisplay::keycode_changed, this, &KeycodeSearchResults::keycode_changed);
    column->addWidget(display_);
    column->addStretch(1);
}

void KeycodeSearchResults::search(const QString& text, KeycodeFilter filter)
{
    matches_ = search_keycodes(text, filter);
    const auto total = static_cast<int>(matches_.size());
    // With 400 matches, the first 150 become buttons while matches() still returns 400; with 20,
    // all are shown.
    KeycodeList shown(matches_.begin(), matches_.begin() + std::min(total, MAX_BUTTONS));
    display_->set_keycodes(std::move(shown));

    if (total == 0)
        status_->setText(tr_search("No keycode matches \"%1\".").arg(text.trimmed()));
    else if (total > MAX_BUTTONS)
        status_->setText(tr_search("%1 keycodes match; the first %2 are shown. Type more to narrow the search.")
                             .arg(total)
                             .arg(MAX_BUTTONS));
    else
        status_->setText(tr_search("Press Enter to choose the first match."));
}

void KeycodeSearchResults::relabel()
{
    display_->relabel();
}

} // namespace kelo
