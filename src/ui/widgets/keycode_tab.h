#pragma once

#include "core/keycodes/keycode_filter.h"
#include "core/keycodes/keycode_registry.h"

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace kelo {

class DisplayKeyboard;
class FlowLayout;
class SquareButton;

// A group list of the registry, named by its member so that it is read when the buttons are made: the groups that
// depend on the open keyboard then show that keyboard's layers, macros and so on.
using KeycodeGroup = KeycodeList KeycodeRegistry::*;

// One way of showing a tab's keycodes: an optional picker keyboard, and the keycodes of some groups as buttons.
struct KeycodeAlternative {
    QString keyboard; // empty for none
    std::vector<KeycodeGroup> groups;
};

// The keycodes of the groups, in order, that the filter accepts.
KeycodeList filtered_keycodes(const std::vector<KeycodeGroup>& groups, KeycodeFilter filter);

// An optional picker keyboard above a flow of buttons: the leading "Any" button if it has one, then one button per
// keycode. Widgets are made on the first ensure_built(), so that pages nobody opens cost nothing.
class AlternativeDisplay : public QWidget {
    Q_OBJECT
public:
    AlternativeDisplay(const QString& keyboard, bool with_any, QWidget* parent = nullptr);

    // The keycodes to show as buttons; remade at once when the widgets exist.
    void set_keycodes(KeycodeList keycodes);
    const KeycodeList& keycodes() const { return keycodes_; }

    void ensure_built();
    bool built() const { return built_; }
    // Width the picker keyboard asks for; 0 without one.
    int required_width();
    void relabel();

    DisplayKeyboard* keyboard() const { return keyboard_; }
    // The keycode buttons only, not the leading ones.
    const std::vector<SquareButton*>& buttons() const { return buttons_; }
    SquareButton* any_button() const { return any_button_; }

signals:
    void keycode_changed(const QString& qmk_id);

private:
    void make_buttons();

    QString keyboard_name_;
    bool with_any_;
    bool built_ = false;
    KeycodeList keycodes_;
    DisplayKeyboard* keyboard_ = nullptr;
    FlowLayout* flow_ = nullptr;
    SquareButton* any_button_ = nullptr;
    std::vector<SquareButton*> buttons_;
};

// Makes the scroll area a picker page: scrolling up and down only, its content following the area's width.
// Returns the content's column, without margins.
QVBoxLayout* make_keycode_page(QScrollArea& area);

// One page of the picker: its alternatives stacked, of which the first that fits the page's width is shown.
class Tab : public QScrollArea {
    Q_OBJECT
public:
    Tab(const QString& label, std::vector<KeycodeAlternative> alternatives, bool with_any, QWidget* parent = nullptr);

    // The untranslated label.
    const QString& label() const { return label_; }

    // Fills every alternative with the keycodes of its groups that pass the filter.
    void recreate_buttons(KeycodeFilter filter);
    // Whether any alternative holds keycode buttons (leading buttons do not count).
    bool has_buttons() const;
    void relabel();
    // Shows the first alternative whose picker keyboard fits beside the scroll bar.
    void select_alternative();

    const std::vector<AlternativeDisplay*>& alternatives() const { return displays_; }
    // The alternative shown, or null before the page has been laid out.
    AlternativeDisplay* current_alternative() const;

signals:
    void keycode_changed(const QString& qmk_id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString label_;
    std::vector<KeycodeAlternative> alternatives_;
    std::vector<AlternativeDisplay*> displays_;
};

// A page with a single list of buttons and no picker keyboard.
class SimpleTab : public Tab {
    Q_OBJECT
public:
    SimpleTab(const QString& label, std::vector<KeycodeGroup> groups, QWidget* parent = nullptr);
};

} // namespace kelo
