/*
 * Edits tap dance entries, one page per entry, each with four key selectors and a tapping term.
 * TapDanceEntryUI turns an entry into widgets with load() and back with save(), and emits separate
 * signals for key and term edits. TapDance connects them differently: a key edit goes straight to
 * on_save, while a term edit only has the modified state worked out again, which switches the Save
 * button. The table handling shared with other editors comes from TableEditor, which this class
 * completes with page creation and comparison.
 */
#include "ui/editors/tap_dance/tap_dance.h"

#include "core/protocol/keyboard.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/accessible_label.h"
#include "ui/widgets/single_key_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace kelo {

namespace {

QString tr_tap_dance(const char* text)
{
    return QCoreApplication::translate("TapDance", text);
}

// Space above and below the grid of a page.
constexpr int PAGE_GAP = 10;

} // namespace

TapDanceEntryUI::TapDanceEntryUI(int index, QWidget* parent) : QWidget(parent), tapping_term_(new QSpinBox())
{
    // The order of these labels is the field order used throughout: keys_, the codes in load() and
    // the values in save() must all match it.
    static constexpr const char* LABELS[] = {"On tap", "On hold", "On double tap", "On tap + hold"};
    auto* grid = new QGridLayout();
    for (int field = 0; field < 4; ++field) {
        auto* selector = new SingleKeyWidget();
        keys_[static_cast<size_t>(field)] = selector;
        connect(selector, &SingleKeyWidget::changed, this, &TapDanceEntryUI::key_changed);
        auto* title = new QLabel(tr_tap_dance(LABELS[field]));
        grid->addWidget(title, field, 0);
        grid->addWidget(selector, field, 1);
        name_by_label(title, selector);
    }
    // Set before the connection below, so that setting up the range cannot emit timing_changed.
    tapping_term_->setRange(0, TAPPING_TERM_MAX);
    connect(tapping_term_, qOverload<int>(&QSpinBox::valueChanged), this, &TapDanceEntryUI::timing_changed);
    auto* term_title = new QLabel(tr_tap_dance("Tapping term (ms)"));
    grid->addWidget(term_title, 4, 0);
    grid->addWidget(tapping_term_, 4, 1);
    name_by_label(term_title, tapping_term_);

    auto* grid_widget = new QWidget();
    grid_widget->setLayout(grid);
    grid_widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // For index 5 the hint reads TD(5). The braces are replaced after translation, so a translated
    // text has to keep them.
    auto* hint = new QLabel(tr_tap_dance("Use <code>TD({})</code> to set up this action in the keymap.")
                                .replace(QStringLiteral("{}"), QString::number(index)));
    hint->setTextFormat(Qt::RichText);

    auto* column = new QVBoxLayout();
    column->addStretch();
    column->addSpacing(PAGE_GAP);
    column->addWidget(grid_widget, 0, Qt::AlignHCenter);
    column->addSpacing(PAGE_GAP);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch();
    setLayout(column);
}

void TapDanceEntryUI::load(const TapDanceEntry& entry)
{
    // Pointers into `entry`, listed in the order of keys_; they are used only during this call.
    const std::array<const QString*, 4> codes = {&entry.on_tap, &entry.on_hold, &entry.on_double_tap,
                                                 &entry.on_tap_hold};
    for (size_t field = 0; field < keys_.size(); ++field) {
        // Without the blocker, showing an entry could emit key_changed, which TapDance answers by
        // writing to the keyboard.
        const QSignalBlocker blocker(keys_[field]);
        keys_[field]->set_keycode(*codes[field]);
    }
    // Placed ahead of setMaximum because lowering the maximum can change the value, and emit,
    // before setValue runs.
    const QSignalBlocker blocker(tapping_term_);
    // A term beyond what the box offers is shown as it is rather than cut, which would write the cut value back
    // with the next key change.
    tapping_term_->setMaximum(std::max(TAPPING_TERM_MAX, entry.tapping_term));
    // Comes after setMaximum, since the box clamps to its current range. A term of 12000 raises
    // the maximum to 12000; loading 200 afterwards brings it back to 10000.
    tapping_term_->setValue(entry.tapping_term);
}

TapDanceEntry TapDanceEntryUI::save() const
{
    // The values are matched to the entry's members by position, so a change in the order of
    // either side has to be made in both.
    return TapDanceEntry{keys_[0]->keycode(), keys_[1]->keycode(), keys_[2]->keycode(), keys_[3]->keycode(),
                         tapping_term_->value()};
}

TapDance::TapDance()
    : TableEditor(KeyboardSection::TapDance, 0, &Keyboard::tap_dance, &Keyboard::tap_dance_set),
      btn_save_(new QPushButton(tr_tap_dance("Save"))), btn_revert_(new QPushButton(tr_tap_dance("Revert")))
{
    connect(btn_save_, &QPushButton::clicked, this, guarded("TapDance::on_save", [this] { on_save(); }));
    connect(btn_revert_, &QPushButton::clicked, this, guarded("TapDance::on_revert", [this] { on_revert(); }));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btn_save_);
    buttons->addWidget(btn_revert_);
    addLayout(buttons);
    // There is nothing to save at first; modified_changed switches the button from then on. Revert
    // is left enabled, as it also reads from the keyboard again.
    btn_save_->setEnabled(false);
}

QWidget* TapDance::create_page(int index)
{
    // The page number goes only into the hint; on_save and update_modified are called without it,
    // so neither handler is tied to the page that was edited.
    auto* entry = new TapDanceEntryUI(index);
    // A key takes effect at once; a tapping term waits for Save.
    connect(entry, &TapDanceEntryUI::key_changed, this, guarded("TapDance::on_save", [this] { on_save(); }));
    connect(entry, &TapDanceEntryUI::timing_changed, this,
            guarded("TapDance::update_modified", [this] { update_modified(); }));
    return entry;
}

bool TapDance::page_differs(int index) const
{
    // Compares the whole entry, keys and term, with the one held in the table, so setting a term
    // from 200 to 250 and back to 200 leaves no difference.
    return entry_page(index)->save() != table().get(index);
}

void TapDance::modified_changed(bool any)
{
    btn_save_->setEnabled(any);
}

// Reached from the Save button and from every key edit, so a key edit also sends tapping terms
// that were still waiting for Save.
void TapDance::on_save()
{
    write_all();
}

void TapDance::on_revert()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    // The pages are reloaded whether or not the read succeeds, so unsaved terms are dropped in
    // both cases. On failure that happens before the report, so the pages are already back when
    // the error is raised.
    try {
        kb->reload_dynamic();
    } catch (const std::exception& e) {
        // The counts stay as they were; the pages still go back to the keyboard's copy.
        reload_ui();
        report(QString::fromUtf8(e.what()));
        return;
    }
    reload_ui();
}

} // namespace kelo
