#pragma once

#include "ui/basic_editor.h"
#include "ui/widgets/layout_choices.h"

#include <cstdint>
#include <memory>
#include <vector>

class QGridLayout;

namespace kelo {

class Keyboard;
class KeyboardWidget;
class LayoutChoice;

// The "Layout" tab: one control per physical layout option of the keyboard (a check box for an on/off option, a
// list for a choice among variants), packed into the keyboard's layout options word, with a preview of the chosen
// variants. Every keyboard drawing asks it which variant to show (get_choice); the keymap editor writes the word
// when changed() fires. The controls follow the word the keyboard holds when something else changes it (a layout
// restore, an undo, a re-read).
//
// The word holds the options' bits one after another, the first option in the most significant bits.
class LayoutEditor : public BasicEditor, public LayoutChoices {
    Q_OBJECT
public:
    LayoutEditor();
    ~LayoutEditor() override;

    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // The word from the controls; 0 without options.
    int64_t pack() const;
    // Sets every control from a word; bits beyond the options are ignored.
    void unpack(int64_t value);
    // The chosen variant of option `index`; 0 for an index without a label (more options in the keymap than the
    // definition names), which then draws its variant 0.
    int get_choice(int index) const override;

    const std::vector<std::unique_ptr<LayoutChoice>>& choices() const { return choices_; }
    KeyboardWidget* keyboard_preview() const { return keyboard_preview_; }

signals:
    // The user changed an option.
    void changed();
    // The controls now show another word, the one the keyboard holds; drawings show its variants.
    void choices_followed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void layout_options_changed() override;
    void keyboard_reloaded() override;

private:
    void on_changed();
    void update_preview();

    KeyboardWidget* keyboard_preview_;
    QGridLayout* grid_;
    std::vector<std::unique_ptr<LayoutChoice>> choices_;
    // The keyboard changed while the preview was hidden.
    bool preview_stale_ = false;
};

} // namespace kelo
