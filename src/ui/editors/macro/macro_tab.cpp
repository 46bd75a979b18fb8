/*
 * Holds a macro in one of two forms, actions waiting in pending_ or live rows in lines_, and turns
 * the first into the second when the page is shown or its rows are needed. Edits by hand, from the
 * text window or through set_actions() end in changed(), while merely making the waiting rows
 * stays silent. Order in lines_ is the order of the macro; grid positions and the tab chain are
 * derived from it and must be renewed whenever it changes. Code that touches container_ or the
 * buttons has to call ensure_widgets() first.
 */
#include "ui/editors/macro/macro_tab.h"

#include "core/protocol/constants.h"
#include "ui/editors/macro/macro_recorder.h"
#include "ui/editors/macro/macro_text_form.h"
#include "ui/keyboard_left.h"
#include "ui/make_scrollable.h"
#include "ui/message_box.h"
#include "ui/textbox_window.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/show_at_once.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace kelo {

namespace {

// Looks the text up under the "MacroRecorder" translation context, so strings used here must be
// filed there and not under MacroTab.
QString tr_macro(const char* text)
{
    return QCoreApplication::translate("MacroRecorder", text);
}

} // namespace

MacroTab::MacroTab(MacroRecorder* parent, bool enable_recorder) : parent_(parent), enable_recorder_(enable_recorder)
{
}

void MacroTab::ensure_widgets()
{
    // container_ doubles as the mark that the widgets exist, which makes repeated calls harmless.
    if (container_)
        return;
    container_ = new QGridLayout();
    btn_text_window_ = text_tool_button(tr_macro("Open Text Editor..."));
    btn_add_ = text_tool_button(tr_macro("Add action"));
    btn_tap_enter_ = text_tool_button(tr_macro("Tap Enter"));
    btn_record_ = new QPushButton(tr_macro("Record macro"));
    btn_record_stop_ = new QPushButton(tr_macro("Stop recording"));

    auto* grid_and_stretch = new QVBoxLayout();
    grid_and_stretch->addLayout(container_);
    grid_and_stretch->addStretch();
    QScrollArea* area = make_scrollable(grid_and_stretch);
    addWidget(area);

    auto* record_menu = new QMenu(btn_record_);
    record_menu->addAction(tr_macro("Append to current"), this, [this] { emit record(this, true); });
    record_menu->addAction(tr_macro("Replace everything"), this, [this] { emit record(this, false); });
    btn_record_->setMenu(record_menu);

    connect(btn_text_window_, &QToolButton::clicked, this,
            guarded("MacroTab::on_text_window", [this] { on_text_window(); }));
    connect(btn_add_, &QToolButton::clicked, this, [this] { on_add(); });
    connect(btn_tap_enter_, &QToolButton::clicked, this, [this] { on_tap_enter(); });
    connect(btn_record_stop_, &QPushButton::clicked, this, &MacroTab::record_stop);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btn_text_window_);
    buttons->addStretch();
    buttons->addWidget(btn_add_);
    buttons->addWidget(btn_tap_enter_);
    buttons->addWidget(btn_record_);
    buttons->addWidget(btn_record_stop_);
    addLayout(buttons);

    // Only now that they have their parent: a widget shown without one opens a window of its own.
    for (QWidget* w : std::initializer_list<QWidget*>{area, btn_text_window_, btn_add_, btn_tap_enter_})
        show_with_parent(w);
    btn_record_->setVisible(enable_recorder_);
    btn_record_stop_->hide();
}

MacroTab::~MacroTab()
{
    // The rows' widgets live in the page; they go with their rows while the page is still whole.
    lines_.clear();
    // The QPointer is null if the window is already gone, and deleting null does nothing.
    delete dlg_textbox_.data();
}

void MacroTab::add_action(std::unique_ptr<BasicActionUI> widget)
{
    ensure_widgets();
    // Waiting actions must become rows first, or the new row would land ahead of them.
    // ensure_rows() itself calls this method; that ends at once because it empties pending_ before
    // its loop.
    ensure_rows();
    auto line =
        std::make_unique<MacroLine>(this, container_, std::move(widget), action_kinds_for(parent_->macro_delays()),
                                    parent_->kelo_protocol() < KELO_PROTOCOL_EXT_MACROS);
    connect(line.get(), &MacroLine::changed, this, &MacroTab::changed);
    connect(line.get(), &MacroLine::changed, this, &MacroTab::update_tab_order);
    // Inserted before the push_back, so the size is still the new row's index: with two rows
    // present it goes to 2.
    line->insert(static_cast<int>(lines_.size()));
    lines_.push_back(std::move(line));
    update_tab_order();
    emit changed();
}

void MacroTab::on_add()
{
    // container_ is passed as an argument below and would still be null on a page that has not
    // been shown.
    ensure_widgets();
    add_action(ui_action(ActionKind::Text, container_));
}

void MacroTab::on_tap_enter()
{
    ensure_widgets();
    add_action(ui_action(MacroAction(ActionTap({QStringLiteral("KC_ENTER")})), container_));
}

void MacroTab::on_remove(MacroLine* line)
{
    // A row that is not in the list is ignored, without a changed().
    const auto it = std::find_if(lines_.begin(), lines_.end(), [line](const auto& l) { return l.get() == line; });
    if (it == lines_.end())
        return;
    // The "×" that asked is inside its own signal: the row goes once control is back in the event loop.
    (*it)->remove();
    (*it)->hide_cells();
    (*it).release()->deleteLater();
    // After release() this slot holds a null pointer, so it must leave the list before
    // reinsert_lines() dereferences the entries.
    lines_.erase(it);
    reinsert_lines();
    emit changed();
}

void MacroTab::clear()
{
    // Waiting actions are dropped too; otherwise the next ensure_rows() would bring the cleared
    // macro back.
    pending_.reset();
    for (auto& line : lines_)
        line->remove();
    lines_.clear();
    emit changed();
}

void MacroTab::on_move(MacroLine* line, int offset)
{
    const auto it = std::find_if(lines_.begin(), lines_.end(), [line](const auto& l) { return l.get() == line; });
    if (offset == 0 || it == lines_.end())
        return;
    const auto index = static_cast<int>(it - lines_.begin());
    const int target = index + offset;
    // With three rows, moving row 0 by -1 gives -1 and row 2 by 1 gives 3; both are refused and
    // nothing is emitted.
    if (target < 0 || target >= static_cast<int>(lines_.size()))
        return;
    std::swap(lines_[static_cast<size_t>(index)], lines_[static_cast<size_t>(target)]);
    reinsert_lines();
    emit changed();
}

void MacroTab::reinsert_lines()
{
    // All rows leave the grid before the first one returns, so a row is not put at an index that
    // another still occupies.
    for (auto& line : lines_)
        line->remove();
    for (size_t i = 0; i < lines_.size(); ++i)
        lines_[i]->insert(static_cast<int>(i));
    update_tab_order();
}

void MacroTab::update_tab_order()
{
    std::vector<QWidget*> chain;
    for (const auto& line : lines_) {
        const std::vector<QWidget*> stops = line->tab_stops();
        chain.insert(chain.end(), stops.begin(), stops.end());
    }
    // The buttons are null until ensure_widgets() has run, hence the check for each.
    for (QWidget* button :
         std::initializer_list<QWidget*>{btn_text_window_, btn_add_, btn_tap_enter_, btn_record_, btn_record_stop_})
        if (button)
            chain.push_back(button);
    // Qt links tab stops in pairs: a, b, c becomes (a, b) and then (b, c). A chain of fewer than
    // two widgets needs no link.
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MacroTab::set_actions(const Macro& macro)
{
    {
        // Silences the changed() of clear() and of the rows made below. The inner block ends
        // before the emit, so listeners hear one signal, with the new macro already in place.
        const QSignalBlocker blocker(this);
        clear();
        pending_ = macro;
        if (parentWidget() && parentWidget()->isVisible())
            ensure_rows();
    }
    emit changed();
}

void MacroTab::ensure_rows()
{
    if (!pending_)
        return;
    ensure_widgets();
    // Taken out and reset before the loop, because add_action() calls back into this method and
    // would otherwise start the same rows again.
    const Macro macro = std::move(*pending_);
    pending_.reset();
    // The page shows what it held: nothing changed.
    const QSignalBlocker blocker(this);
    for (const MacroAction& action : macro)
        add_action(ui_action(action, container_));
}

const std::vector<std::unique_ptr<MacroLine>>& MacroTab::lines()
{
    ensure_rows();
    return lines_;
}

namespace {

// Asks a page that has just made its rows to lay them out before anything else the event loop has to do.
const QEvent::Type LAY_OUT_ROWS = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

bool MacroTab::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the show of the page's own widget, and only if something is still to be made; later
    // shows of a finished page cost nothing. The event is passed on in either case.
    if (watched == parentWidget() && event->type() == QEvent::Show && (!container_ || pending_)) {
        ensure_widgets();
        ensure_rows();
        // Laid out before the paint this show has asked for, a page that has just made its rows is painted once
        // with them in place, not once half laid out and then again. Not now: the page, and whatever is being shown
        // with it, are not all on screen yet.
        QCoreApplication::postEvent(this, new QEvent(LAY_OUT_ROWS), Qt::HighEventPriority);
    }
    return QVBoxLayout::eventFilter(watched, event);
}

void MacroTab::customEvent(QEvent* event)
{
    // The page can be hidden again between the posting and the delivery of this event, so
    // visibility is checked anew.
    if (event->type() == LAY_OUT_ROWS && container_ && parentWidget() && parentWidget()->isVisible())
        lay_out_at_once(container_->parentWidget());
    QVBoxLayout::customEvent(event);
}

Macro MacroTab::actions() const
{
    // Reads the waiting actions directly, so asking a page for its macro does not force its
    // widgets into being.
    if (pending_)
        return *pending_;
    Macro out;
    out.reserve(lines_.size());
    for (const auto& line : lines_)
        out.push_back(line->action());
    return out;
}

void MacroTab::on_text_window()
{
    delete dlg_textbox_.data();
    dlg_textbox_ = new TextboxWindow(macro_to_text(actions()), QStringLiteral("kmc"), QStringLiteral("Kelo macro"),
                                     QStringLiteral("utf-8"), parentWidget());
    dlg_textbox_->setModal(true);
    // Text that cannot be taken stays in the window with the reason beside it.
    dlg_textbox_->set_check([this](const QString& text) {
        // The parsed macro is thrown away here; what counts is whether parsing throws. The
        // protocol and delay support are read at each check, not when the window opens.
        try {
            macro_from_text(text, parent_->kelo_protocol(), parent_->macro_delays());
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    });
    if (Keyboard* keyboard = parent_->keyboard())
        end_with_keyboard(dlg_textbox_, *keyboard);
    connect(dlg_textbox_, &QDialog::finished, this,
            guarded("MacroTab::on_dlg_finished", [this](int result) { on_dlg_finished(result); }));
    dlg_textbox_->show();
}

void MacroTab::on_dlg_finished(int result)
{
    if (!dlg_textbox_)
        return;
    const QString text = dlg_textbox_->getText();
    // The window is still emitting finished(), so it may not be deleted on the spot. Its text was
    // copied out before.
    dlg_textbox_->deleteLater();
    if (result != QDialog::Accepted)
        return;
    // The window took the text only once it could be read.
    set_actions(macro_from_text(text, parent_->kelo_protocol(), parent_->macro_delays()));
}

void MacroTab::pre_record()
{
    ensure_widgets();
    btn_record_->hide();
    btn_add_->hide();
    btn_tap_enter_->hide();
    btn_text_window_->hide();
    btn_record_stop_->show();
}

void MacroTab::set_recorder_enabled(bool enabled)
{
    enable_recorder_ = enabled;
    // Without widgets the stored flag is enough: ensure_widgets() applies it when it makes the
    // button.
    if (!container_)
        return;
    // A visible stop button means a recording runs, and the record button must not return beside
    // it; post_record() applies the flag afterwards. isHidden() is asked because isVisible() is
    // also false for a button whose page is off screen.
    btn_record_->setVisible(enabled && btn_record_stop_->isHidden());
}

void MacroTab::post_record()
{
    ensure_widgets();
    btn_record_->setVisible(enable_recorder_);
    btn_add_->show();
    btn_tap_enter_->show();
    btn_text_window_->show();
    btn_record_stop_->hide();
}

} // namespace kelo
