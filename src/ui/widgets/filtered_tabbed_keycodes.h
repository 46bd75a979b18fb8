#pragma once

#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keycode_filter.h"

#include <QTabWidget>

#include <vector>

namespace kelo {

class Tab;

// The picker's pages for one keycode filter: one tab per keycode category that still holds keycodes under the
// filter, in a fixed order.
class FilteredTabbedKeycodes : public QTabWidget, public KeymapOverrideClient {
    Q_OBJECT
public:
    explicit FilteredTabbedKeycodes(KeycodeFilter filter = keycode_filter_any, QWidget* parent = nullptr);
    ~FilteredTabbedKeycodes() override;

    KeycodeFilter keycode_filter() const { return filter_; }

    // Remakes every page's buttons from the registry as it stands (after a keyboard has been opened) and shows
    // the pages that have any; the current page stays current when it is still there.
    void recreate_keycode_buttons();
    void on_keymap_override() override;

    // All ten pages, shown in the tab bar or not.
    const std::vector<Tab*>& all_tabs() const { return tabs_; }
    // The page with that untranslated label, or null.
    Tab* tab(const QString& label) const;

signals:
    // A keycode was chosen, in its canonical form ("LSFT(kc)" becomes "LSFT(KC_NO)").
    void keycode_changed(const QString& keycode);
    void anykey();

private:
    void on_keycode_changed(const QString& code);

    KeycodeFilter filter_;
    std::vector<Tab*> tabs_;
};

} // namespace kelo
