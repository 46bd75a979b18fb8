/*
 * Turns each macro action into an editable widget and back: a line edit for text, a spin box for a
 * delay, a flow of key selectors for presses, releases and taps. The ui_action() overloads choose
 * the class, and each object keeps its own copy of the action. An edit updates that copy before
 * `changed` goes out, so a listener that calls action() gets the new value. In a sequence the
 * string list is the master copy, and the selectors are rebuilt from it whenever a key is added or
 * removed.
 */
#include "ui/editors/macro/macro_action_ui.h"

#include "core/protocol/constants.h"
#include "ui/constants.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/show_at_once.h"
#include "ui/widgets/size_unit.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace kelo {

QToolButton* text_tool_button(const QString& text)
{
    auto* button = new QToolButton();
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QString action_kind_label(ActionKind kind)
{
    switch (kind) {
    case ActionKind::Text:
        return QStringLiteral("Text");
    case ActionKind::Down:
        return QStringLiteral("Down");
    case ActionKind::Up:
        return QStringLiteral("Up");
    case ActionKind::Tap:
        return QStringLiteral("Tap");
    case ActionKind::Delay:
        return QStringLiteral("Delay (ms)");
    }
    return {};
}

ActionKind action_kind_of(const MacroAction& action)
{
    // Indexed by the variant's index(), so the order must match the alternatives of MacroAction:
    // index 3 gives Tap, index 4 gives Delay. Reordering the variant without this table would give
    // rows the wrong kind.
    static constexpr ActionKind by_index[] = {ActionKind::Text, ActionKind::Down, ActionKind::Up, ActionKind::Tap,
                                              ActionKind::Delay};
    return by_index[action.index()];
}

std::vector<ActionKind> action_kinds_for(bool delays)
{
    std::vector<ActionKind> kinds{ActionKind::Text, ActionKind::Down, ActionKind::Up, ActionKind::Tap};
    if (delays)
        kinds.push_back(ActionKind::Delay);
    return kinds;
}

BasicActionUI::~BasicActionUI()
{
    // Placed in the grid, the widget belongs to the page; when the page goes first, Qt has destroyed it already.
    delete owned_.data();
}

void BasicActionUI::insert(int row)
{
    // widget() is null once the page has been destroyed with the widget in it; insert() and
    // remove() then do nothing.
    if (QWidget* w = widget()) {
        container_->addWidget(w, row, 2);
        show_with_parent(w);
    }
}

// Takes the widget out of the layout only. It stays a child of the page, and visible, until it is
// hidden or deleted.
void BasicActionUI::remove()
{
    if (QWidget* w = widget())
        container_->removeWidget(w);
}

std::unique_ptr<BasicActionUI> ui_action(const MacroAction& action, QGridLayout* container)
{
    if (const auto* text = std::get_if<ActionText>(&action))
        return std::make_unique<ActionTextUI>(container, *text);
    if (const auto* delay = std::get_if<ActionDelay>(&action))
        return std::make_unique<ActionDelayUI>(container, *delay);
    // Text and delay have returned above, so only down, up and tap arrive here, and the cast
    // relies on that. A new alternative that is not a sequence needs its own branch before this
    // line.
    const auto& sequence = static_cast<const ActionSequence&>(as_basic(action)).sequence;
    return std::make_unique<ActionSequenceUI>(container, action_kind_of(action), sequence);
}

std::unique_ptr<BasicActionUI> ui_action(ActionKind kind, QGridLayout* container)
{
    switch (kind) {
    case ActionKind::Text:
        return std::make_unique<ActionTextUI>(container);
    case ActionKind::Delay:
        return std::make_unique<ActionDelayUI>(container);
    // Down, Up and Tap share one class, which remembers the kind so that action() can build the
    // matching type.
    default:
        return std::make_unique<ActionSequenceUI>(container, kind);
    }
}

ActionTextUI::ActionTextUI(QGridLayout* container, ActionText act)
    : BasicActionUI(container), act_(std::move(act)), text_(new QLineEdit())
{
    own(text_);
    text_->setText(act_.text);
    text_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Text to type"));
    // Connected after setText(), so filling in the initial text does not count as an edit.
    connect(text_, &QLineEdit::textChanged, this, [this](const QString& text) {
        act_.text = text;
        emit changed();
    });
}

QWidget* ActionTextUI::widget() const
{
    return text_;
}

ActionDelayUI::ActionDelayUI(QGridLayout* container, ActionDelay act)
    : BasicActionUI(container), act_(act), value_(new QSpinBox())
{
    own(value_);
    value_->setMinimum(0);
    value_->setMaximum(MAX_DELAY_MS);
    // The box clamps to its range: a delay of 65000 shows as 64000, while act_ keeps 65000 because
    // no slot is connected yet.
    value_->setValue(act_.delay);
    value_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Delay (ms)"));
    // A delay read from a keyboard may lie beyond what the box offers; it stays as it is until the user edits it.
    connect(value_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        act_.delay = value;
        emit changed();
    });
}

QWidget* ActionDelayUI::widget() const
{
    return value_;
}

DeletableKeyWidget::DeletableKeyWidget(KeycodeFilter filter, QWidget* parent) : SingleKeyWidget(filter, parent)
{
    // Tab reaches every key of a sequence; arrows then select it and open the keycode tray.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QCoreApplication::translate("MacroEditor", "Key"));
}

void DeletableKeyWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        // The owning sequence takes KC_NO as the request to drop this key. Its rebuild only
        // schedules this widget for deletion, so the object still exists when the call returns.
        set_keycode(QStringLiteral("KC_NO"));
        event->accept();
        return;
    }
    SingleKeyWidget::keyReleaseEvent(event);
}

ActionSequenceUI::ActionSequenceUI(QGridLayout* container, ActionKind kind, QStringList sequence)
    : BasicActionUI(container), kind_(kind), sequence_(std::move(sequence)), holder_(new QWidget()),
      layout_(new FlowLayout(holder_)), btn_plus_(text_tool_button(QStringLiteral("+")))
{
    own(holder_);
    holder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const int side = static_cast<int>(size_unit(*btn_plus_) * KEY_SIZE_RATIO);
    btn_plus_->setFixedSize(side, side);
    btn_plus_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Add key"));
    connect(btn_plus_, &QToolButton::clicked, this, &ActionSequenceUI::on_add);
    // Makes the first selectors with the default filter and puts "+" into the layout. A narrower
    // filter arrives later through set_keycode_filter().
    recreate_sequence();
}

MacroAction ActionSequenceUI::action() const
{
    switch (kind_) {
    case ActionKind::Down:
        return ActionDown(sequence_);
    case ActionKind::Up:
        return ActionUp(sequence_);
    // Tap is the remaining kind. kind_ does not change during the object's life: another type in
    // the row means another action UI.
    default:
        return ActionTap(sequence_);
    }
}

QWidget* ActionSequenceUI::widget() const
{
    return holder_;
}

void ActionSequenceUI::set_keycode_filter(KeycodeFilter filter)
{
    // Kept as well as passed on, because recreate_sequence() gives it to the selectors it makes
    // later.
    filter_ = filter;
    for (DeletableKeyWidget* w : widgets_)
        w->set_keycode_filter(filter);
}

void ActionSequenceUI::on_add()
{
    // The placeholder must not be KC_NO: on_key_changed() reads every selector and would remove
    // the new key at the next edit.
    sequence_.append(QStringLiteral("KC_TRNS"));
    recreate_sequence();
    emit changed();
}

void ActionSequenceUI::recreate_sequence()
{
    // The tray may be open for a selector that is about to go, so it is closed before any of them
    // is touched.
    TabbedKeycodes::close_tray();
    if (!holder_)
        return;
    // The selector whose change led here is still inside its signal: it goes once control is back in the loop.
    for (DeletableKeyWidget* w : widgets_) {
        layout_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    widgets_.clear();
    // Taken out here and added again after the loop, so "+" stays behind the last key.
    layout_->removeWidget(btn_plus_);
    for (const QString& keycode : sequence_) {
        auto* w = new DeletableKeyWidget(filter_, holder_);
        {
            // The keycode was accepted when it was chosen (or comes from the keyboard); a later filter does not
            // test it again.
            const QSignalBlocker blocker(w);
            w->set_keycode_filter(keycode_filter_any);
            w->set_keycode(keycode);
            w->set_keycode_filter(filter_);
        }
        connect(w, &SingleKeyWidget::changed, this, &ActionSequenceUI::on_key_changed);
        layout_->addWidget(w);
        widgets_.push_back(w);
    }
    layout_->addWidget(btn_plus_);
    holder_->updateGeometry();
}

// Copies all selectors into the sequence instead of looking for the sender; widgets_ and sequence_
// have the same length and order. With KC_A, KC_B, KC_C and the second key emptied, i = 0 stores
// KC_A, i = 1 removes KC_B, and the rebuild shows KC_A, KC_C.
void ActionSequenceUI::on_key_changed()
{
    for (size_t i = 0; i < widgets_.size(); ++i) {
        const QString keycode = widgets_[i]->keycode();
        if (keycode == QLatin1String("KC_NO")) {
            sequence_.removeAt(static_cast<int>(i));
            recreate_sequence();
            // The rebuild has replaced widgets_, so this pass must end here. The keys after the
            // removed one keep the values sequence_ already had.
            break;
        }
        sequence_[static_cast<int>(i)] = keycode;
    }
    emit changed();
}

} // namespace kelo
