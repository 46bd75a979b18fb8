#pragma once

#include "ui/basic_editor.h"

#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

class QPushButton;
class QTabWidget;
class QWidget;

namespace kelo {

class GenericOption;

// The "QMK Settings" tab: a page per tab of the settings definition that has
// a setting the keyboard lists, a check box or spin box per such setting.
// Edits are collected until Save, which sends every shown setting; Undo reads
// the keyboard again and Reset asks it to go back to its defaults.
//
// Pages whose collected values differ from the keyboard's carry a "*" in
// their titles. When a write fails the editor reads the keyboard again and
// shows what it then holds; when that read fails as well, it shows nothing
// but a note, since it no longer knows the keyboard's values.
class QmkSettings : public BasicEditor {
    Q_OBJECT
public:
    QmkSettings();
    ~QmkSettings() override;

    bool valid() const override;
    // Shows the settings the connection read while opening the keyboard.
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // Undo: reads every setting from the keyboard again and shows it.
    void reload_settings();
    // Sends the collected value of every shown setting, changed or not.
    void save();
    // Asks, then puts the keyboard's settings back to its defaults.
    void reset();

    // qsid → the value the rows make up (the bits of a boolean qsid or'ed),
    // for every shown qsid whose value the keyboard reported.
    std::map<int, int64_t> prepare_settings() const;

    // Both build the pages first when they were left for later.
    QTabWidget* tabs_widget() const;
    const std::vector<std::vector<std::unique_ptr<GenericOption>>>& tabs() const;
    QPushButton* save_button() const { return btn_save_; }
    QPushButton* undo_button() const { return btn_undo_; }
    QPushButton* reset_button() const { return btn_reset_; }
    // Says that the keyboard's settings could not be read.
    QLabel* failure_label() const { return lbl_failure_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void settings_changed() override;

private:
    // The pages follow the keyboard: now when they are on screen, else when first shown or needed.
    void refresh_pages();
    void ensure_pages() const;
    void rebuild_pages();
    void build_pages();
    void show_values();
    void on_change();
    // Tells the user about a failed write, then shows what the keyboard holds.
    void write_failed(const QString& error);
    // Reads the keyboard's settings and shows them; the error when the read
    // failed.
    std::optional<QString> read_keyboard();
    void report(const QString& error);
    // The titles of the rows of `qsid`, quoted, for messages.
    QString titles_of(int qsid) const;

    QTabWidget* tabs_widget_;
    std::vector<std::vector<std::unique_ptr<GenericOption>>> tabs_;
    // The tab names of the shown pages, without the modified mark.
    std::vector<QString> page_names_;
    std::vector<QWidget*> misc_widgets_;
    QPushButton* btn_save_;
    QPushButton* btn_undo_;
    QPushButton* btn_reset_;
    QLabel* lbl_failure_;
    // While the editor itself talks to the keyboard, the keyboard's change
    // notifications are its own doing.
    bool busy_ = false;
    // The last read of the keyboard failed: what is shown is incomplete.
    bool read_failed_ = false;
    // The pages show another keyboard's settings, or older ones, until they are built again.
    mutable bool pages_stale_ = false;
};

} // namespace kelo
