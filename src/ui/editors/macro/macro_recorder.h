#pragma once

#include "core/macro/macro_action.h"
#include "core/macro/macro_key.h"
#include "ui/basic_editor.h"
#include "ui/macro_recorder/key_event_source.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace kelo {

class MacroTab;
class RecorderWindow;
class TabWidgetWithKeycodes;

// The "Macros" tab: one page per macro of the keyboard (titled M0, M1, ..., with "*" while it differs from what
// the keyboard holds), the memory the edited macros take, and Save and Revert. Nothing reaches the keyboard before
// Save, which writes the whole macro buffer at once; edits are compared with the keyboard by their bytes, so two
// forms that store alike count as unchanged. Each page can also be filled by recording what the user types.
class MacroRecorder : public BasicEditor {
    Q_OBJECT
public:
    // `source`: the platform's key reporting for recording; null hides the record buttons.
    explicit MacroRecorder(std::unique_ptr<KeyEventSource> source);
    ~MacroRecorder() override;

    // Records from another source from now on (null: no recording); not while a recording runs.
    void set_key_event_source(std::unique_ptr<KeyEventSource> source);

    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // The buffer image of the first macro_count pages; fills those pages from one.
    QByteArray serialize() const;
    void deserialize(const QByteArray& data);

    // After every edit: the memory label, whether Save is possible, the page titles.
    void on_change();
    void on_save();
    void on_revert();

    // Recording.
    void on_record(MacroTab* tab, bool append);
    void on_tab_stop();
    void on_stop();
    void on_keystroke(const Keystroke& event);

    // The open keyboard's extension protocol; -1 without one.
    int64_t kelo_protocol() const;
    // Whether the open keyboard's macros hold delays: the extension's from
    // its advanced macros on, stock firmware's from VIA 11 on.
    bool macro_delays() const;

    const std::vector<MacroTab*>& macro_tabs() const { return macro_tabs_; }
    TabWidgetWithKeycodes* tabs() const { return tabs_; }
    QLabel* lbl_memory() const { return lbl_memory_; }
    QPushButton* btn_save() const { return btn_save_; }
    QPushButton* btn_revert() const { return btn_revert_; }
    RecorderWindow* recorder() const { return recorder_.get(); }
    bool recording() const { return recording_; }

protected:
    void macros_changed() override;

private:
    // Titles from each page's encoded macro.
    void update_tab_titles(const std::vector<QByteArray>& encoded);
    // The pages that show a macro of the open keyboard.
    int shown_macro_count() const;

    std::vector<MacroTab*> macro_tabs_;
    std::vector<QWidget*> macro_tab_w_;
    TabWidgetWithKeycodes* tabs_;
    QLabel* lbl_memory_;
    QPushButton* btn_save_;
    QPushButton* btn_revert_;
    bool suppress_change_ = false;
    // Our own Save changes the keyboard's buffer; the pages already show it.
    bool saving_ = false;

    std::unique_ptr<RecorderWindow> recorder_;
    bool recording_ = false;
    MacroTab* recording_tab_ = nullptr;
    bool recording_append_ = false;
    Keystrokes keystrokes_;
};

} // namespace kelo
