#pragma once

#include "ui/editors/macro/macro_action_ui.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include <QComboBox>
#include <QToolButton>

class QGridLayout;

namespace kelo {

class MacroTab;

// One action of a macro as a grid row: the move arrows, the type selector, the editing widget and the remove
// button.
class MacroLine : public QObject {
    Q_OBJECT
public:
    // `basic_only`: the keyboard's macros play basic keycodes only, so every key selector refuses the others.
    MacroLine(MacroTab* parent, QGridLayout* container, std::unique_ptr<BasicActionUI> action,
              std::vector<ActionKind> types, bool basic_only);
    ~MacroLine() override;

    // Places the four cells in grid row `row`; takes them out of the grid without destroying them.
    void insert(int row);
    void remove();
    // Hides the cells of a row that is on its way out.
    void hide_cells();
    // The row's widgets that Tab stops at, left to right.
    std::vector<QWidget*> tab_stops() const;

    MacroAction action() const { return action_->action(); }
    BasicActionUI* action_ui() const { return action_.get(); }
    int row() const { return row_; }
    const std::vector<ActionKind>& types() const { return types_; }

    QComboBox* select_type() const { return select_type_; }
    QToolButton* btn_up() const { return btn_up_; }
    QToolButton* btn_down() const { return btn_down_; }
    QToolButton* btn_remove() const { return btn_remove_; }

signals:
    void changed();

private:
    void set_action(std::unique_ptr<BasicActionUI> action);
    void on_change_type(int index);

    MacroTab* parent_;
    QGridLayout* container_;
    std::vector<ActionKind> types_;
    bool basic_only_;
    std::unique_ptr<BasicActionUI> action_;
    int row_ = -1;
    QPointer<QWidget> arrows_;
    QPointer<QComboBox> select_type_;
    QPointer<QToolButton> btn_remove_;
    QToolButton* btn_up_;
    QToolButton* btn_down_;
};

} // namespace kelo
