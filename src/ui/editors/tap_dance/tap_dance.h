#pragma once

#include "core/protocol/dynamic_entries.h"
#include "ui/editors/entry_editor.h"

#include <QWidget>

#include <array>

class QPushButton;
class QSpinBox;

namespace kelo {

class SingleKeyWidget;

// One tap dance entry: the keys on tap, on hold, on double tap and on tap then hold, and the tapping term.
class TapDanceEntryUI : public QWidget {
    Q_OBJECT
public:
    // The tapping terms the spin box offers, in milliseconds; a keyboard holding a longer one still shows it.
    static constexpr int TAPPING_TERM_MAX = 10000;

    // `index`: the entry's number, as TD(index) names it in the keymap.
    explicit TapDanceEntryUI(int index, QWidget* parent = nullptr);

    // Shows `entry` without emitting anything.
    void load(const TapDanceEntry& entry);
    // The entry the page shows.
    TapDanceEntry save() const;

    // On tap, on hold, on double tap, on tap + hold.
    SingleKeyWidget* key(int field) const { return keys_[static_cast<size_t>(field)]; }
    QSpinBox* tapping_term() const { return tapping_term_; }

signals:
    void key_changed();
    void timing_changed();

private:
    std::array<SingleKeyWidget*, 4> keys_{};
    QSpinBox* tapping_term_;
};

// The "Tap Dance" tab: one page per tap dance entry, titled from 0 as TD(n) counts. Key changes go to the
// keyboard at once; tapping terms wait for Save, and Revert drops them.
class TapDance : public TableEditor<TapDanceEntryUI, TapDanceEntry> {
    Q_OBJECT
public:
    TapDance();

    QPushButton* btn_save() const { return btn_save_; }
    QPushButton* btn_revert() const { return btn_revert_; }

    // Hands every page to the keyboard (also the tapping terms).
    void on_save();
    // Reads the entry counts again and shows the keyboard's copy, dropping unsaved tapping terms.
    void on_revert();

protected:
    QWidget* create_page(int index) override;
    bool page_differs(int index) const override;
    void modified_changed(bool any) override;

private:
    QPushButton* btn_save_;
    QPushButton* btn_revert_;
};

} // namespace kelo
