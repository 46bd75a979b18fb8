#pragma once

#include "core/protocol/matrix_state.h"
#include "ui/basic_editor.h"

#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QPushButton;
class QWidget;

namespace kelo {

class KeyboardWidget;
class LayoutChoices;

// The "Matrix tester" tab: while it is shown, asks the keyboard every 20 ms
// which switches are closed and draws them pressed; every key pressed once
// stays highlighted until "Reset". It counts the presses of every switch and
// marks a switch that closed again within CHATTER_INTERVAL_MS (a worn or
// bouncing one), with the counts in its tooltip. A product keyboard answers
// only while unlocked, so the tab offers "Unlock" while it is locked; a
// keyboard of stock firmware has no lock, and the tab says that such
// firmware reports nothing unless it was built to allow the test. While the
// tab is shown it takes all keyboard input, so typing on the tested keyboard
// triggers nothing in the program.
class MatrixTest : public BasicEditor {
    Q_OBJECT
public:
    static constexpr int POLL_INTERVAL_MS = 20;

    explicit MatrixTest(const LayoutChoices* layout_editor);
    ~MatrixTest() override;

    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    void activate() override;
    void deactivate() override;

    // One poll, as at `now_ms` of a monotonic clock (the timer passes its
    // own); tests call it with their own times.
    void poll(qint64 now_ms);
    void reset();
    void unlock();

    KeyboardWidget* keyboard_widget() const { return keyboard_widget_; }
    QTimer* timer() { return &timer_; }
    // True while key presses on the window go to the tester alone.
    bool takes_keys() const { return takes_keys_; }
    QLabel* unlock_label() const { return unlock_label_; }
    QPushButton* unlock_button() const { return unlock_button_; }
    QPushButton* reset_button() const { return reset_button_; }
    // The line about stock firmware, and the one saying polling stopped.
    QLabel* stock_firmware_label() const { return stock_firmware_label_; }
    QLabel* stopped_label() const { return stopped_label_; }
    const SwitchPresses& presses() const { return presses_; }

private:
    void stop_polling(const QString& why);
    void show_presses(const std::set<MatrixPosition>& closed);

    KeyboardWidget* keyboard_widget_;
    // Swallows the window's keys and shortcuts while the tab is current.
    QObject* key_shield_;
    bool takes_keys_ = false;
    QLabel* unlock_label_;
    QPushButton* unlock_button_;
    QPushButton* reset_button_;
    QLabel* stock_firmware_label_;
    QLabel* stopped_label_;
    QTimer timer_;
    QElapsedTimer clock_;
    SwitchPresses presses_;
    // Whether a switch was ever seen closed on this keyboard (Reset keeps it).
    bool seen_pressed_ = false;
};

} // namespace kelo
