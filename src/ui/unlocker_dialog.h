#pragma once

#include <functional>

#include "core/protocol/unlocker.h"

#include <QDialog>
#include <QString>

class QProgressBar;
class QTimer;
class QWidget;

namespace kelo {

class EditorHost;
class KeyboardWidget;
class LayoutChoices;

// The window's unlock dialog: tells the user why the keyboard must be
// unlocked, shows a picture of the keyboard with the keys to hold marked,
// and a progress bar that fills as the keyboard's counter runs down. It has
// no close button and ignores key presses (Escape included): it ends when
// the keyboard reports itself unlocked (result 1) or stops answering
// (result 0, failure() says why).
class UnlockerDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the unlock on the keyboard and polls every `poll_interval_ms`.
    UnlockerDialog(UnlockSession& session, const LayoutChoices* layout_editor, int poll_interval_ms,
                   QWidget* parent = nullptr);
    ~UnlockerDialog() override;

    QProgressBar* progress() const { return progress_; }
    KeyboardWidget* keyboard_reference() const { return keyboard_reference_; }
    QTimer* timer() const { return timer_; }
    // Why the dialog ended without an unlock; empty otherwise.
    const QString& failure() const { return failure_; }

    // One poll of the keyboard: moves the progress on and accepts the dialog
    // once the keyboard is unlocked. A keyboard that no longer answers ends
    // the dialog with 0.
    void poll();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    UnlockSession& session_;
    QProgressBar* progress_;
    KeyboardWidget* keyboard_reference_;
    QTimer* timer_;
    QString failure_;
};

// The window's side of Unlocker::unlock: runs the dialog modal over the
// window with the window locked (tabs and device selector disabled, device
// list paused) and waits for it with the event loop running, so painting,
// timers and the dialog's polls go on while the operation that asked for
// the unlock waits. When the keyboard stopped answering, the user is told
// why once the dialog is gone.
class DialogUnlockForm : public UnlockForm {
public:
    // `layout_editor` names the layout options editor when a dialog opens
    // (the window builds its editors only once a device needs them).
    DialogUnlockForm(EditorHost& host, QWidget* window, std::function<const LayoutChoices*()> layout_editor);

    int run(UnlockSession& session) override;

    // Tests poll faster than the keyboard needs.
    void set_poll_interval(int ms) { poll_interval_ms_ = ms; }
    // The dialog while one is open, else null.
    UnlockerDialog* dialog() const { return dialog_; }

private:
    EditorHost& host_;
    QWidget* window_;
    std::function<const LayoutChoices*()> layout_editor_;
    int poll_interval_ms_ = UNLOCK_POLL_INTERVAL_MS;
    UnlockerDialog* dialog_ = nullptr;
};

} // namespace kelo
