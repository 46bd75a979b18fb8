#include "ui/editors/entry_editor.h"

#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "ui/editor_host.h"
#include "ui/make_scrollable.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/tab_titles.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kelo {

EntryEditor::EntryEditor(KeyboardSection section, int first_title)
    : section_(section), first_title_(first_title), tabs_(new TabWidgetWithKeycodes())
{
    addWidget(tabs_);
    // Qt sends -1 when the last tab is removed, and page_count_ is 0 while tabs are being taken
    // away. Both cases have to stop here, before page() indexes its vectors.
    connect(tabs_, &QTabWidget::currentChanged, this, guarded("EntryEditor::page", [this](int index) {
                if (index >= 0 && index < page_count_)
                    page(index);
            }));
}

EntryEditor::~EntryEditor()
{
    stop_listening();
}

bool EntryEditor::valid() const
{
    const Keyboard* kb = keyboard();
    return kb && kb->kelo_protocol() >= KELO_PROTOCOL_DYNAMIC && entry_count(*kb) > 0;
}

void EntryEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(std::move(device));
    if (!valid())
        return;
    rebuild_ui();
}

void EntryEditor::rebuild_ui()
{
    // No page is in use while the tabs change: a tab made current on the way must not be loaded from a keyboard
    // that may no longer have its entry.
    page_count_ = 0;
    const Keyboard* kb = keyboard();
    // Only entries the keyboard has read can be shown.
    const int wanted = kb ? std::min({entry_count(*kb), entries_read(*kb), MAX_PAGES}) : 0;
    // Tab i always holds page i, so the tabs this keyboard shares with the last one stay as they are and only the
    // difference is added or taken away, at the end.
    const TabChangeBatch batch(*tabs_);
    keep_tabs(wanted);
    for (int index = tabs_->count(); index < wanted; ++index) {
        if (index == static_cast<int>(pages_.size())) {
            auto* holder = new QWidget();
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            pages_.push_back(holder);
            contents_.push_back(nullptr);
        }
        tabs_->addTab(pages_[static_cast<size_t>(index)], title(index, false));
    }
    page_count_ = wanted;
    reload_ui();
    if (page_count_ > 0)
        page(tabs_->currentIndex() >= 0 ? tabs_->currentIndex() : 0);
}

void EntryEditor::keep_tabs(int count)
{
    // From the last: a tab taken from the front moves every tab after it, and each move lays the bar out again.
    while (tabs_->count() > count)
        tabs_->removeTab(tabs_->count() - 1);
}

QWidget* EntryEditor::page(int index) const
{
    const auto at = static_cast<size_t>(index);
    if (!contents_.at(at)) {
        auto* self = const_cast<EntryEditor*>(this);
        QWidget* content = self->create_page(index);
        // The page scrolls rather than asking for its whole height: the tab widget's minimum is its tallest
        // page's, and the window has to leave room for the keycode tray below it.
        auto* column = new QVBoxLayout();
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        pages_[at]->layout()->addWidget(make_scrollable(column));
        contents_[at] = content;
        self->load_page(index);
    }
    return contents_[at];
}

void EntryEditor::reload_ui()
{
    // A page not made yet is left out: page() loads it from the keyboard when it is made.
    for (int index = 0; index < page_count_; ++index)
        if (made(index))
            load_page(index);
    update_modified();
}

bool EntryEditor::update_modified()
{
    bool any = false;
    QStringList titles;
    titles.reserve(page_count_);
    for (int index = 0; index < page_count_; ++index) {
        const bool differs = made(index) && page_differs(index);
        any |= differs;
        titles.push_back(title(index, differs));
    }
    set_tab_titles(*tabs_, titles);
    modified_changed(any);
    return any;
}

QString EntryEditor::title(int index, bool modified) const
{
    // With first_title_ 1, entry 0 is titled "1", or "1*" when it differs.
    const QString number = QString::number(index + first_title_);
    return modified ? QStringLiteral("%1*").arg(number) : number;
}

void EntryEditor::write_all()
{
    if (!keyboard())
        return;
    int failed = -1;
    QString message;
    {
        // The flag falls back when this scope ends, even if something other than a std::exception
        // gets past the catch below.
        QScopedValueRollback<bool> writing(writing_, true);
        for (int index = 0; index < page_count_; ++index) {
            if (!made(index))
                continue;
            try {
                write_page(index);
            } catch (const std::exception& e) {
                failed = index;
                message = QString::fromUtf8(e.what());
                break;
            }
        }
    }
    // The keyboard kept its copy as it was: the failed page shows that again. Later pages were not handed over
    // and keep what they show; those that still differ stay marked.
    if (failed >= 0)
        load_page(failed);
    update_modified();
    // Comes last because report() throws when there is no host; by then the failed page and the
    // titles are settled.
    if (failed >= 0)
        report(message);
}

void EntryEditor::report(const QString& message)
{
    if (!has_host())
        throw Error(message);
    host().show_error(message);
}

void EntryEditor::tap_dance_changed()
{
    table_changed(KeyboardSection::TapDance);
}

void EntryEditor::combos_changed()
{
    table_changed(KeyboardSection::Combos);
}

void EntryEditor::key_overrides_changed()
{
    table_changed(KeyboardSection::KeyOverrides);
}

void EntryEditor::keyboard_reloaded()
{
    // The table may have another number of entries now: the tabs are taken again.
    follow_keyboard([this] { rebuild_ui(); });
}

void EntryEditor::table_changed(KeyboardSection section)
{
    if (section != section_)
        return;
    follow_keyboard([this] {
        const Keyboard& kb = *keyboard();
        if (std::min({entry_count(kb), entries_read(kb), MAX_PAGES}) == page_count_)
            reload_ui();
        else
            rebuild_ui();
    });
}

void EntryEditor::follow_keyboard(const std::function<void()>& show)
{
    if (writing_ || !keyboard())
        return;
    // Slots of the notifier must not throw: a keyboard read half-way shows what it has.
    try {
        show();
    } catch (const std::exception&) {
        page_count_ = 0;
        keep_tabs(0);
    }
}

} // namespace kelo
