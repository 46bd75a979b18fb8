/*
 * Shows the keyboard's macros as tabs, one page each, and saves, reverts or records them.
 * rebuild() makes the pages and fills them through deserialize(). An edit reaches on_change(),
 * which encodes the shown pages and compares them with the keyboard's buffer to set the memory
 * count, the Save button and the title marks. suppress_change_ holds that back while pages are
 * filled, and saving_ makes macros_changed() ignore notifications during a save or reload. A
 * recording runs from on_record() through on_keystroke() to on_stop(), for one tab at a time.
 */
#include "ui/editors/macro/macro_recorder.h"

#include "core/macro/macro_buffer.h"
#include "core/macro/macro_optimizer.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "ui/editor_host.h"
#include "ui/editors/macro/macro_tab.h"
#include "ui/keyboard_left.h"
#include "ui/macro_recorder/key_event_source.h"
#include "ui/macro_recorder/recorder_window.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/tab_titles.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace kelo {

namespace {

QString tr_macro(const char* text)
{
    return QCoreApplication::translate("MacroRecorder", text);
}

} // namespace

MacroRecorder::MacroRecorder(std::unique_ptr<KeyEventSource> source)
    : tabs_(new TabWidgetWithKeycodes()), lbl_memory_(new QLabel()), btn_save_(new QPushButton(tr_macro("Save"))),
      btn_revert_(new QPushButton(tr_macro("Revert")))
{
    // The source may be null: recorder_ then stays empty and the pages are made with recording
    // disabled.
    set_key_event_source(std::move(source));
    connect(btn_save_, &QPushButton::clicked, this, guarded("MacroRecorder::on_save", [this] { on_save(); }));
    connect(btn_revert_, &QPushButton::clicked, this, guarded("MacroRecorder::on_revert", [this] { on_revert(); }));

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(lbl_memory_);
    bottom->addStretch();
    bottom->addWidget(btn_save_);
    bottom->addWidget(btn_revert_);
    addWidget(tabs_);
    addLayout(bottom);
}

MacroRecorder::~MacroRecorder()
{
    stop_listening();
    // The window may have closed the keyboard already: emptying the pages must not count memory on it.
    suppress_change_ = true;
    // The pages' rows go before the widgets they live in.
    for (MacroTab* tab : macro_tabs_)
        tab->clear();
}

void MacroRecorder::set_key_event_source(std::unique_ptr<KeyEventSource> source)
{
    // Replacing the window in mid-recording would lose the `stopped` signal that enables the tabs
    // again, so the call is ignored.
    if (recording_)
        return;
    recorder_.reset();
    if (source) {
        recorder_ = std::make_unique<RecorderWindow>(std::move(source));
        connect(recorder_.get(), &RecorderWindow::keystroke, this, &MacroRecorder::on_keystroke);
        connect(recorder_.get(), &RecorderWindow::stopped, this,
                guarded("MacroRecorder::on_stop", [this] { on_stop(); }));
    }
    // Covers the pages that exist already; rebuild() passes the same state to those it makes
    // later.
    for (MacroTab* tab : macro_tabs_)
        tab->set_recorder_enabled(recorder_ != nullptr);
}

bool MacroRecorder::valid() const
{
    return keyboard() != nullptr;
}

int64_t MacroRecorder::kelo_protocol() const
{
    const Keyboard* kb = keyboard();
    // -1 stands for no keyboard.
    return kb ? kb->kelo_protocol() : -1;
}

bool MacroRecorder::macro_delays() const
{
    const Keyboard* kb = keyboard();
    return kb && macro_holds_delays(kb->macros().macro_format());
}

// Pages outlive a change of keyboard, so macro_tabs_ can be longer than the current macro count:
// after a keyboard with 16 macros, one with 8 uses the first 8 pages. The minimum also covers the
// time before the pages have been made.
int MacroRecorder::shown_macro_count() const
{
    const Keyboard* kb = keyboard();
    return kb ? std::min<int>(kb->macros().macro_count(), static_cast<int>(macro_tabs_.size())) : 0;
}

void MacroRecorder::rebuild(std::shared_ptr<KeloDevice> device)
{
    // A recording under way belongs to the previous keyboard, so it is asked to stop before the
    // device is replaced.
    if (recording_ && recorder_)
        recorder_->stop();
    BasicEditor::rebuild(std::move(device));
    if (!valid())
        return;
    Keyboard* kb = keyboard();
    const int count = kb->macros().macro_count();
    // Only missing pages are made. Surplus ones are kept for a later keyboard with more macros.
    while (static_cast<int>(macro_tabs_.size()) < count) {
        auto* page = new QWidget();
        auto* tab = new MacroTab(this, recorder_ != nullptr);
        page->setLayout(tab);
        page->installEventFilter(tab);
        connect(tab, &MacroTab::changed, this, &MacroRecorder::on_change);
        connect(tab, &MacroTab::record, this, &MacroRecorder::on_record);
        connect(tab, &MacroTab::record_stop, this, &MacroRecorder::on_tab_stop);
        macro_tabs_.push_back(tab);
        macro_tab_w_.push_back(page);
    }
    // When the tabs already show exactly these pages they are left alone, which also keeps the
    // user's current tab.
    bool same_pages = tabs_->count() == count;
    for (int i = 0; same_pages && i < count; ++i)
        same_pages = tabs_->widget(i) == macro_tab_w_[static_cast<size_t>(i)];
    // removeTab() does not delete the page, so the pointers in macro_tab_w_ stay usable and the
    // same pages can be added again. Their titles are empty until on_change() sets them.
    if (!same_pages) {
        const TabChangeBatch batch(*tabs_);
        // From the end: removing the current page would show the next one, which would make its rows for nothing.
        while (tabs_->count() > 0)
            tabs_->removeTab(tabs_->count() - 1);
        for (int i = 0; i < count; ++i)
            tabs_->addTab(macro_tab_w_[static_cast<size_t>(i)], QString());
    }
    deserialize(kb->macros().macro());
    on_change();
}

// Replaces unsaved edits with the keyboard's macros. on_save() and on_revert() set saving_ so that
// their own exchange does not refill the pages halfway; each of them refreshes the display itself.
void MacroRecorder::macros_changed()
{
    // A layout restore or a reload changed the keyboard's macros: the pages show what it now holds.
    if (saving_ || !keyboard())
        return;
    deserialize(keyboard()->macros().macro());
    on_change();
}

// Needs a keyboard, which on_save() checks before the call.
QByteArray MacroRecorder::serialize() const
{
    const Keyboard* kb = keyboard();
    std::vector<Macro> macros;
    for (int i = 0; i < shown_macro_count(); ++i)
        macros.push_back(macro_tabs_[static_cast<size_t>(i)]->actions());
    return kb->macros().macros_serialize(macros);
}

// Needs a keyboard and leaves the memory count, Save and titles as they were, so callers follow it
// with on_change(). If the numbers of macros and pages differ, the smaller one decides how many
// pages are filled.
void MacroRecorder::deserialize(const QByteArray& data)
{
    // Filling the pages is not an edit: without this, a `changed` from each page would encode all
    // macros again while only some are loaded.
    suppress_change_ = true;
    const std::vector<Macro> macros = keyboard()->macros().macros_deserialize(data);
    for (size_t i = 0; i < macros.size() && i < macro_tabs_.size(); ++i)
        macro_tabs_[i]->set_actions(macros[i]);
    suppress_change_ = false;
}

void MacroRecorder::on_change()
{
    if (suppress_change_ || !keyboard())
        return;
    const Keyboard* kb = keyboard();
    // Each macro is encoded once, for the memory count and for its title alike.
    const int count = shown_macro_count();
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(count));
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        encoded.push_back(kb->macros().macro_serialize(macro_tabs_[static_cast<size_t>(i)]->actions()));
        data += encoded.back();
        // Every macro ends with a zero byte, which counts as used memory even for an empty one:
        // encodings of 3 and 0 bytes take 3 + 1 + 0 + 1 = 5.
        data += '\0';
    }
    const int memory = static_cast<int>(data.size());
    const int macro_memory = kb->macros().macro_memory();
    lbl_memory_->setText(tr_macro("Memory used by macros: %1/%2").arg(memory).arg(macro_memory));
    // Save needs both a difference from the keyboard and enough room. With 5 bytes of memory, 5
    // used bytes can be saved, while 6 disable the button and turn the count red.
    btn_save_->setEnabled(data != kb->macros().macro() && memory <= macro_memory);
    lbl_memory_->setStyleSheet(memory > macro_memory ? QStringLiteral("QLabel { color: red; }") : QString());
    update_tab_titles(encoded);
}

void MacroRecorder::update_tab_titles(const std::vector<QByteArray>& encoded)
{
    const Keyboard* kb = keyboard();
    const int count = static_cast<int>(encoded.size());
    // The stored buffer is split into as many macros as were encoded, so index x means the same
    // macro in both lists. Numbering starts at 0, and an edited third macro reads "M2*".
    const QList<QByteArray> stored = split_macros(kb->macros().macro(), count);
    QStringList titles;
    titles.reserve(count);
    for (int x = 0; x < count; ++x) {
        QString title = QStringLiteral("M%1").arg(x);
        if (stored[x] != encoded[static_cast<size_t>(x)])
            title += QLatin1Char('*');
        titles.push_back(title);
    }
    set_tab_titles(*tabs_, titles);
}

void MacroRecorder::on_save()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    // Encoded before the unlock, so what is written is what the pages held when Save was chosen.
    const QByteArray data = serialize();
    // Any unlock result other than 1 ends the save with nothing written and the edits still on the
    // pages.
    try {
        // Asking whether the keyboard is locked is already an exchange with it that can fail.
        if (Unlocker::unlock(*kb) != 1)
            return;
        // Reset on both ways out; left set, it would make macros_changed() ignore every later
        // change.
        saving_ = true;
        kb->set_macro(data);
        saving_ = false;
    } catch (const std::exception& e) {
        saving_ = false;
        // The keyboard's copy is what it held before; the pages keep the edits, so Save can be tried again.
        on_change();
        // Without a host there is nowhere to show the failure, so the exception goes on to the
        // caller.
        if (!has_host())
            throw;
        show_failure(host(), e);
        return;
    }
    on_change();
}

void MacroRecorder::on_revert()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    // The pages are refilled only after the reload has succeeded, so a failure leaves the edits in
    // place.
    try {
        saving_ = true;
        kb->reload_macros();
        saving_ = false;
    } catch (const std::exception& e) {
        saving_ = false;
        if (!has_host())
            throw;
        show_failure(host(), e);
        return;
    }
    deserialize(kb->macros().macro());
    on_change();
}

void MacroRecorder::on_record(MacroTab* tab, bool append)
{
    if (!recorder_ || recording_)
        return;
    recording_tab_ = tab;
    recording_append_ = append;
    tab->pre_record();
    // The other tabs are locked so that the user stays on the macro being recorded. The loop also
    // stops at tabs_->count(), since macro_tabs_ may hold pages that are not shown.
    for (size_t i = 0; i < macro_tabs_.size() && static_cast<int>(i) < tabs_->count(); ++i)
        if (macro_tabs_[i] != tab)
            tabs_->tabBar()->setTabEnabled(static_cast<int>(i), false);
    // Must be set before start(): on_keystroke() drops events and on_stop() returns early while it
    // is false, so a recorder that stopped at once would leave the tabs locked.
    recording_ = true;
    keystrokes_.clear();
    recorder_->start();
}

// Only asks the recorder to stop. The cleanup hangs on its `stopped` signal, so a stop from the
// tab and one from the recorder itself both end in on_stop().
void MacroRecorder::on_tab_stop()
{
    if (recorder_)
        recorder_->stop();
}

void MacroRecorder::on_keystroke(const Keystroke& event)
{
    if (recording_)
        keystrokes_.push_back(event);
}

void MacroRecorder::on_stop()
{
    // A second stop signal for the same recording finds nothing to do.
    if (!recording_)
        return;
    recording_ = false;
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->tabBar()->setTabEnabled(i, true);
    // Copied because the member is cleared before the tab is used for the last time.
    MacroTab* tab = recording_tab_;
    recording_tab_ = nullptr;
    tab->post_record();
    Keyboard* kb = keyboard();
    // A recorder that never ran recorded nothing: "Replace everything" must not wipe the macro for it.
    if (!kb || (recorder_->failed() && keystrokes_.empty())) {
        keystrokes_.clear();
        return;
    }
    // Encoding and decoding again merges neighbouring actions of one kind (a tap of F1 then F2 is one row) and
    // applies the keyboard's own rules to what was typed.
    const Macro recorded = kb->macros().macro_deserialize(
        kb->macros().macro_serialize(keystrokes_to_actions(macro_optimize(keystrokes_))));
    keystrokes_.clear();
    // Appending starts from the rows the tab holds now, unsaved edits included; replacing starts
    // from nothing.
    Macro actions = recording_append_ ? tab->actions() : Macro();
    actions.insert(actions.end(), recorded.begin(), recorded.end());
    // suppress_change_ is not set here, so a `changed` from the tab counts as an edit and updates
    // Save and the titles.
    tab->set_actions(actions);
}

} // namespace kelo
