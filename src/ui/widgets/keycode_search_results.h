#pragma once

#include "core/keycodes/keycode_filter.h"
#include "core/keycodes/keycode_registry.h"

#include <QScrollArea>

class QLabel;

namespace kelo {

class AlternativeDisplay;

// The picker's page of search matches: the keycodes found, as buttons like those of any page, best match first.
class KeycodeSearchResults : public QScrollArea {
    Q_OBJECT
public:
    // More matches than this are not made into buttons: a one-letter search matches most of the registry, and the
    // user narrows it by typing on.
    static constexpr int MAX_BUTTONS = 150;

    explicit KeycodeSearchResults(QWidget* parent = nullptr);

    // Searches the open keyboard's keycodes for `text` under the filter and shows the matches.
    void search(const QString& text, KeycodeFilter filter);
    // Every match of the last search, also those beyond MAX_BUTTONS.
    const KeycodeList& matches() const { return matches_; }
    AlternativeDisplay* display() const { return display_; }
    QLabel* status() const { return status_; }
    void relabel();

signals:
    void keycode_changed(const QString& qmk_id);

private:
    KeycodeList matches_;
    QLabel* status_ = nullptr;
    AlternativeDisplay* display_ = nullptr;
};

} // namespace kelo
