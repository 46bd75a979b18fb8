#pragma once

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "ui/basic_editor.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace kelo {

class TabWidgetWithKeycodes;

// What the tap dance, combos and key override tabs share: one page per entry of one of the keyboard's dynamic
// tables, titled with its number, at most MAX_PAGES of them. A page is kept for the editor's life, so switching
// keyboards reuses the pages; its widgets are made the first time it is shown (or asked for through page()), as
// a keyboard may have over a hundred entries and most of them are never looked at. A page not made yet shows
// the keyboard's entry as it is, so it has nothing to write and nothing to mark.
//
// Writes go through write_all(), which hands every page to the keyboard in order; the keyboard sends only the
// records that differ from its copy. A write that fails stops there: the failed page shows what the keyboard
// holds again and the host shows the error. Whatever else changes the table (a layout restore, a reload) is
// redrawn through the keyboard's notifier.
class EntryEditor : public BasicEditor {
    Q_OBJECT
public:
    // The most pages a tab shows, whatever count the keyboard reports.
    static constexpr int MAX_PAGES = 128;

    ~EntryEditor() override;

    // A keyboard entry with the dynamic tables (KELO_PROTOCOL_DYNAMIC) and at least one entry in this table.
    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    TabWidgetWithKeycodes* tabs() const { return tabs_; }
    // Pages in use for the current keyboard, in entry order.
    int page_count() const { return page_count_; }

    // Hands every page to the keyboard, then updates the titles.
    void write_all();

protected:
    // `section`: what the keyboard's notifier calls this table; `first_title`: the title of entry 0.
    EntryEditor(KeyboardSection section, int first_title);

    // How many entries the table of `keyboard` has.
    virtual int entry_count(const Keyboard& keyboard) const = 0;
    // How many of them the keyboard has read (the pages that can be loaded).
    virtual int entries_read(const Keyboard& keyboard) const = 0;
    // Makes the widgets of the page of entry `index`; called once per index.
    virtual QWidget* create_page(int index) = 0;
    // The next three are called for pages whose widgets exist.
    // Shows the keyboard's entry `index` on its page without sending anything.
    virtual void load_page(int index) = 0;
    // Hands the page's entry `index` to the keyboard.
    virtual void write_page(int index) = 0;
    // True when the page shows something the keyboard does not hold yet (changes kept until Save); the title then
    // carries "*".
    virtual bool page_differs(int /*index*/) const { return false; }
    // After the titles were updated; `any` tells whether any page differs.
    virtual void modified_changed(bool /*any*/) {}

    // The widgets of the page of entry `index` (one in use), made and loaded now when they were not yet.
    QWidget* page(int index) const;

    // Takes the pages the keyboard needs and loads them.
    void rebuild_ui();
    // Loads every page from the keyboard's copy, then updates the titles.
    void reload_ui();
    // Titles with "*" where a page differs; returns whether any does.
    bool update_modified();
    // Tells the user about a failed write through the host (raises it as an error when there is none).
    void report(const QString& message);

    void tap_dance_changed() override;
    void combos_changed() override;
    void key_overrides_changed() override;
    void keyboard_reloaded() override;

private:
    // Redraws after a change of `section` when it is this editor's table.
    void table_changed(KeyboardSection section);
    // Runs `show`, unless the change is the editor's own; a failure leaves no page in use.
    void follow_keyboard(const std::function<void()>& show);
    QString title(int index, bool modified) const;
    // Takes away the tabs past the first `count`.
    void keep_tabs(int count);
    bool made(int index) const { return contents_[static_cast<size_t>(index)] != nullptr; }

    KeyboardSection section_;
    int first_title_;
    TabWidgetWithKeycodes* tabs_;
    // The tabs' pages, and the widgets made inside them so far (null until then).
    std::vector<QWidget*> pages_;
    mutable std::vector<QWidget*> contents_;
    int page_count_ = 0;
    // Own writes notify too; the pages already show what they wrote, and reloading them in the middle of
    // write_all() would drop changes of later pages not handed over yet.
    bool writing_ = false;
};

// An EntryEditor of one of the keyboard's tables, whose pages are `Page` widgets with load(entry) and save().
template <typename Page, typename Entry>
class TableEditor : public EntryEditor {
public:
    using Table = const DynamicTable<Entry>& (Keyboard::*)() const;
    using Setter = void (Keyboard::*)(int, const Entry&);

    Page* entry_page(int index) const { return static_cast<Page*>(page(index)); }

protected:
    // `table` reads the keyboard's table, `set` writes one of its entries.
    TableEditor(KeyboardSection section, int first_title, Table table, Setter set)
        : EntryEditor(section, first_title), table_(table), set_(set)
    {
    }

    const DynamicTable<Entry>& table() const { return (keyboard()->*table_)(); }

    int entry_count(const Keyboard& keyboard) const override { return (keyboard.*table_)().count(); }
    int entries_read(const Keyboard& keyboard) const override
    {
        return static_cast<int>((keyboard.*table_)().entries().size());
    }
    void load_page(int index) override { entry_page(index)->load(table().get(index)); }
    void write_page(int index) override { (keyboard()->*set_)(index, entry_page(index)->save()); }

private:
    Table table_;
    Setter set_;
};

} // namespace kelo
