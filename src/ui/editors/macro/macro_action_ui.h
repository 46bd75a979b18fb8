#pragma once

#include "core/keycodes/keycode_filter.h"
#include "core/macro/macro_action.h"
#include "ui/widgets/single_key_widget.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

class QGridLayout;

namespace kelo {

// A text-only tool button, as the macro pages use them.
QToolButton* text_tool_button(const QString& text);

// The kinds of action a macro row can hold, in the order of its type selector.
enum class ActionKind { Text, Down, Up, Tap, Delay };

// The selector label of a kind ("Text", "Down", "Up", "Tap", "Delay (ms)").
QString action_kind_label(ActionKind kind);
ActionKind action_kind_of(const MacroAction& action);
// The kinds a keyboard offers: delays only where its macro format holds them.
std::vector<ActionKind> action_kinds_for(bool delays);

// The widget that edits one action in column 2 of its macro's grid. It edits its own copy of the action and says
// `changed` after every edit.
class BasicActionUI : public QObject {
    Q_OBJECT
public:
    explicit BasicActionUI(QGridLayout* container) : container_(container) {}
    ~BasicActionUI() override;

    virtual ActionKind kind() const = 0;
    virtual MacroAction action() const = 0;
    virtual QWidget* widget() const = 0;

    // Places the widget in grid row `row`, takes it out of the grid.
    void insert(int row);
    void remove();
    // Restricts the keycodes the key selectors take; text and delay have none.
    virtual void set_keycode_filter(KeycodeFilter) {}

signals:
    void changed();

protected:
    // The widget this action UI destroys with itself.
    void own(QWidget* widget) { owned_ = widget; }

    QGridLayout* container_;

private:
    QPointer<QWidget> owned_;
};

// The widget for an action, holding a copy of it.
std::unique_ptr<BasicActionUI> ui_action(const MacroAction& action, QGridLayout* container);
// The widget for a new empty action of a kind.
std::unique_ptr<BasicActionUI> ui_action(ActionKind kind, QGridLayout* container);

class ActionTextUI : public BasicActionUI {
    Q_OBJECT
public:
    ActionTextUI(QGridLayout* container, ActionText act = ActionText());
    ActionKind kind() const override { return ActionKind::Text; }
    MacroAction action() const override { return act_; }
    QWidget* widget() const override;
    QLineEdit* text_field() const { return text_; }

private:
    ActionText act_;
    QPointer<QLineEdit> text_;
};

class ActionDelayUI : public BasicActionUI {
    Q_OBJECT
public:
    // The longest delay offered; the stored form reaches a little further.
    static constexpr int MAX_DELAY_MS = 64000;

    ActionDelayUI(QGridLayout* container, ActionDelay act = ActionDelay());
    ActionKind kind() const override { return ActionKind::Delay; }
    MacroAction action() const override { return act_; }
    QWidget* widget() const override;
    QSpinBox* spin_box() const { return value_; }

private:
    ActionDelay act_;
    QPointer<QSpinBox> value_;
};

// A single-key selector that takes focus when clicked and empties itself (KC_NO) when Delete is released over it,
// which removes the key from its sequence.
class DeletableKeyWidget : public SingleKeyWidget {
    Q_OBJECT
public:
    explicit DeletableKeyWidget(KeycodeFilter filter = keycode_filter_any, QWidget* parent = nullptr);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Keys pressed, released or tapped in order: one selector per key, then "+" to add one.
class ActionSequenceUI : public BasicActionUI {
    Q_OBJECT
public:
    ActionSequenceUI(QGridLayout* container, ActionKind kind, QStringList sequence = {});
    ActionKind kind() const override { return kind_; }
    MacroAction action() const override;
    QWidget* widget() const override;
    void set_keycode_filter(KeycodeFilter filter) override;

    const QStringList& sequence() const { return sequence_; }
    const std::vector<DeletableKeyWidget*>& key_widgets() const { return widgets_; }
    QToolButton* add_button() const { return btn_plus_; }

    // "+": appends KC_TRNS.
    void on_add();

private:
    void recreate_sequence();
    void on_key_changed();

    ActionKind kind_;
    QStringList sequence_;
    KeycodeFilter filter_ = keycode_filter_any;
    QPointer<QWidget> holder_;
    class FlowLayout* layout_;
    std::vector<DeletableKeyWidget*> widgets_;
    QToolButton* btn_plus_;
};

} // namespace kelo
