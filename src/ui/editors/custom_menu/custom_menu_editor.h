#pragma once

#include "ui/basic_editor.h"

#include <QMetaObject>
#include <QString>

#include <vector>

class QGridLayout;
class QLabel;
class QWidget;

namespace kelo {

struct CustomControl;
struct CustomMenu;
struct CustomMenuItem;
class ShowIf;

// One keyboard-specific menu of the keyboard's definition as a tab: its
// sections as titled groups, each control as a row (a key selector for a
// keycode, a slider with its number for a range, a check box, a list, a
// colour swatch, a button or a text). Every change goes to the keyboard at
// once and is saved (once per channel) when the change is complete; a
// slider is saved when it is let go. Conditions (showIf) are applied again
// after every change.
//
// The window holds one such editor per menu place; the editor for place N
// shows the keyboard's N-th menu and its tab carries the menu's label.
class CustomMenuEditor : public BasicEditor {
    Q_OBJECT
public:
    explicit CustomMenuEditor(int menu_index);
    ~CustomMenuEditor() override;

    // A keyboard whose menus are offered has a menu at this place, and its
    // condition holds.
    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    QString tab_title() const override;

    // One row per control of the menu, in order; tests drive the widgets.
    struct Row {
        const CustomControl* control;
        QLabel* label;
        // QSlider, QCheckBox, QComboBox, SingleKeyWidget, SwatchButton
        // (colour), QPushButton or QLabel, by type.
        QWidget* editor;
        // The number beside a slider (null for other types).
        QLabel* number;
    };
    const std::vector<Row>& rows() const { return rows_; }
    // The row of the control named so, or null.
    const Row* row(const QString& name) const;
    // Whether the row is shown by its conditions (also while the tab is not).
    bool row_shown(const Row& row) const;

protected:
    void custom_values_changed() override;
    void lighting_changed() override;
    void keyboard_reloaded() override;

private:
    const CustomMenu* menu() const;
    void build();
    // The items of a group into `grid` (a section's), with the conditions
    // of the groups around them.
    void add_items(const std::vector<CustomMenuItem>& items, QGridLayout* grid, std::vector<const ShowIf*> around);
    void add_control(const CustomControl& control, QGridLayout* grid);
    void show_values();
    void apply_conditions();
    // Writes a control's new value, then saves unless told it will follow.
    void write(const CustomControl& control, const QByteArray& value, bool save = true);
    void press(const CustomControl& control);
    void save();
    void failed(const QString& error);

    int menu_index_;
    QWidget* page_ = nullptr;
    std::vector<Row> rows_;
    // Group boxes and their conditions (own and around them).
    struct Group {
        QWidget* widget;
        std::vector<const ShowIf*> conditions;
    };
    std::vector<Group> groups_;
    bool busy_ = false;
};

} // namespace kelo
