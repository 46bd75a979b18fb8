#pragma once

#include "core/macro/macro_action.h"
#include "ui/editors/macro/macro_line.h"
#include "ui/textbox_window.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QPushButton;
class QToolButton;

namespace kelo {

class MacroRecorder;

// The page of one macro: its actions as rows of a grid in a scroll area, and the buttons under it. A keyboard has
// up to 255 macros and only one page is on screen: a page makes its widgets when it is first shown or first asked
// for them, and until then holds its macro as plain actions.
class MacroTab : public QVBoxLayout {
    Q_OBJECT
public:
    // `enable_recorder`: the platform has a recorder, so "Record macro" is shown.
    MacroTab(MacroRecorder* parent, bool enable_recorder);
    ~MacroTab() override;

    // Appends a row for an action widget.
    void add_action(std::unique_ptr<BasicActionUI> widget);
    // "Add action": an empty text row. "Tap Enter": a tap of KC_ENTER.
    void on_add();
    void on_tap_enter();
    void on_remove(MacroLine* line);
    // Removes every row.
    void clear();
    // Swaps a row with the one `offset` rows away; nothing happens at the ends or for offset 0.
    void on_move(MacroLine* line, int offset);

    // Replaces the rows with a macro's actions, emitting one `changed`. A page that is not on screen keeps the
    // actions and makes their rows when it is first shown.
    void set_actions(const Macro& macro);
    Macro actions() const;
    // The rows, made now if the page has not been shown yet.
    const std::vector<std::unique_ptr<MacroLine>>& lines();
    // Makes the rows of actions set while the page was not on screen.
    void ensure_rows();
    // Makes the scroll area and the buttons, once.
    void ensure_widgets();

    // "Open Text Editor...": the macro as text in a window; applying it replaces the rows.
    void on_text_window();
    void on_dlg_finished(int result);
    TextboxWindow* dlg_textbox() const { return dlg_textbox_; }

    // While recording only "Stop recording" is shown.
    void pre_record();
    void post_record();
    // Whether the platform has a recorder, so "Record macro" is shown.
    void set_recorder_enabled(bool enabled);

    // The buttons, made now if the page has not been shown yet.
    QToolButton* btn_text_window()
    {
        ensure_widgets();
        return btn_text_window_;
    }
    QToolButton* btn_add()
    {
        ensure_widgets();
        return btn_add_;
    }
    QToolButton* btn_tap_enter()
    {
        ensure_widgets();
        return btn_tap_enter_;
    }
    QPushButton* btn_record()
    {
        ensure_widgets();
        return btn_record_;
    }
    QPushButton* btn_record_stop()
    {
        ensure_widgets();
        return btn_record_stop_;
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void customEvent(QEvent* event) override;

signals:
    void changed();
    void record(MacroTab* tab, bool append);
    void record_stop();

private:
    // Puts every row back at its index, so the grid's rows stay contiguous.
    void reinsert_lines();
    // Tab goes through the rows in the order they are shown, then to the buttons below them: rows added later
    // would otherwise come after the buttons.
    void update_tab_order();

    MacroRecorder* parent_;
    bool enable_recorder_;
    // Null until ensure_widgets().
    QGridLayout* container_ = nullptr;
    std::vector<std::unique_ptr<MacroLine>> lines_;
    // Actions whose rows are not made yet; lines_ is empty meanwhile.
    std::optional<Macro> pending_;
    QPointer<TextboxWindow> dlg_textbox_;
    QToolButton* btn_text_window_ = nullptr;
    QToolButton* btn_add_ = nullptr;
    QToolButton* btn_tap_enter_ = nullptr;
    QPushButton* btn_record_ = nullptr;
    QPushButton* btn_record_stop_ = nullptr;
};

} // namespace kelo
