/*
 * Keeps the cells of one macro action together in a grid row and swaps the editing widget when
 * another type is chosen. Moving and removing are passed to the MacroTab, while a type change is
 * handled here. Edits inside the action UI and type changes both come out as `changed`. insert()
 * records the row that a later type change uses to place the new widget.
 */
#include "ui/editors/macro/macro_line.h"

#include "ui/editors/macro/macro_tab.h"
#include "ui/widgets/show_at_once.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace kelo {

MacroLine::MacroLine(MacroTab* parent, QGridLayout* container, std::unique_ptr<BasicActionUI> action,
                     std::vector<ActionKind> types, bool basic_only)
    : parent_(parent), container_(container), types_(std::move(types)), basic_only_(basic_only), arrows_(new QWidget()),
      select_type_(new QComboBox()), btn_remove_(text_tool_button(QStringLiteral("×"))),
      btn_up_(text_tool_button(QStringLiteral("▲"))), btn_down_(text_tool_button(QStringLiteral("▼")))
{
    auto* arrows = new QHBoxLayout(arrows_);
    arrows->setSpacing(0);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->addWidget(btn_up_);
    arrows->addWidget(btn_down_);
    btn_up_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Move action up"));
    btn_down_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Move action down"));
    btn_remove_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Remove action"));
    select_type_->setAccessibleName(QCoreApplication::translate("MacroEditor", "Action"));
    // The second argument is the direction: -1 for up, 1 for down.
    connect(btn_up_, &QToolButton::clicked, this, [this] { parent_->on_move(this, -1); });
    connect(btn_down_, &QToolButton::clicked, this, [this] { parent_->on_move(this, 1); });
    connect(btn_remove_, &QToolButton::clicked, this, [this] { parent_->on_remove(this); });

    // A kind this keyboard does not offer (a delay read from a keyboard that cannot hold one) is still shown as
    // what it is.
    if (std::find(types_.begin(), types_.end(), action->kind()) == types_.end())
        types_.push_back(action->kind());
    // Items are added in the order of types_, so an index in the selector is also an index into
    // types_; on_change_type() depends on that.
    for (ActionKind kind : types_)
        select_type_->addItem(action_kind_label(kind));
    select_type_->setCurrentIndex(
        static_cast<int>(std::find(types_.begin(), types_.end(), action->kind()) - types_.begin()));
    // Connected only after the initial index is set; otherwise setting it could replace the given
    // action with an empty one. set_action() comes last because it takes over `action`, whose kind
    // is read above.
    connect(select_type_, qOverload<int>(&QComboBox::currentIndexChanged), this, &MacroLine::on_change_type);
    set_action(std::move(action));
}

MacroLine::~MacroLine()
{
    // The action UI deletes its own widget, and arrows_ takes the up and down buttons with it as
    // its children. If the page went first, the QPointers are null and the deletes do nothing.
    action_.reset();
    delete arrows_.data();
    delete select_type_.data();
    delete btn_remove_.data();
}

void MacroLine::set_action(std::unique_ptr<BasicActionUI> action)
{
    // Destroys the previous action UI together with its widget and its connection to this row.
    action_ = std::move(action);
    if (basic_only_)
        action_->set_keycode_filter(keycode_filter_masked);
    connect(action_.get(), &BasicActionUI::changed, this, &MacroLine::changed);
}

void MacroLine::insert(int row)
{
    row_ = row;
    container_->addWidget(arrows_, row, 0);
    container_->addWidget(select_type_, row, 1);
    action_->insert(row);
    container_->addWidget(btn_remove_, row, 3);
    for (QWidget* cell :
         {arrows_.data(), static_cast<QWidget*>(select_type_.data()), static_cast<QWidget*>(btn_remove_.data())})
        show_with_parent(cell);
}

// The cells stay children of the page, and row_ keeps its last value until the next insert().
void MacroLine::remove()
{
    container_->removeWidget(arrows_);
    container_->removeWidget(select_type_);
    action_->remove();
    container_->removeWidget(btn_remove_);
}

namespace {

// `widget` if Tab stops at it, then what its layout holds, in the layout's order (which is the order on screen,
// unlike the order the widgets were made in).
void append_tab_stops(QWidget* widget, std::vector<QWidget*>& out)
{
    // Null for a cell that is already gone, and for layout items that are spacers or nested
    // layouts; the latter are not searched.
    if (!widget)
        return;
    // TabFocus is one bit of the policy: StrongFocus contains it, ClickFocus does not.
    if (widget->focusPolicy() & Qt::TabFocus)
        out.push_back(widget);
    if (QLayout* layout = widget->layout())
        for (int i = 0; i < layout->count(); ++i)
            append_tab_stops(layout->itemAt(i)->widget(), out);
}

} // namespace

// The arrow holder has no focus of its own, so its buttons are listed instead. A Tap row with two
// keys gives up, down, the type selector, both keys, "+" and remove, in that order.
std::vector<QWidget*> MacroLine::tab_stops() const
{
    std::vector<QWidget*> out;
    for (QWidget* cell : {arrows_.data(), static_cast<QWidget*>(select_type_.data()), action_->widget(),
                          static_cast<QWidget*>(btn_remove_.data())})
        append_tab_stops(cell, out);
    return out;
}

// Leaving a layout does not hide a widget, so without this the cells would stay painted at their
// old place.
void MacroLine::hide_cells()
{
    for (QWidget* cell : {arrows_.data(), static_cast<QWidget*>(select_type_.data()), action_->widget(),
                          static_cast<QWidget*>(btn_remove_.data())})
        if (cell)
            cell->hide();
}

void MacroLine::on_change_type(int index)
{
    // A combo box reports -1 when it has no current item.
    if (index < 0 || static_cast<size_t>(index) >= types_.size())
        return;
    action_->remove();
    // The new action starts empty: changing Down with KC_A to Tap gives a Tap without keys.
    set_action(ui_action(types_[static_cast<size_t>(index)], container_));
    action_->insert(row_);
    emit changed();
}

} // namespace kelo
