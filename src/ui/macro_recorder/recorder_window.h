#pragma once

#include "core/macro/macro_key.h"
#include "ui/macro_recorder/key_event_source.h"

#include <QWidget>

#include <memory>

class QPushButton;

namespace kelo {

// The small window at the top of the screen while a macro is recorded: one "Stop recording" button over every
// other window. It turns the key names of its source into key events of the keycode registry (names without a
// keycode are dropped) and says `stopped` when the recording ends, by either "Stop recording" or a source that
// failed (the user is told why).
class RecorderWindow : public QWidget {
    Q_OBJECT
public:
    explicit RecorderWindow(std::unique_ptr<KeyEventSource> source, QWidget* parent = nullptr);
    ~RecorderWindow() override;

    void start();
    void stop();

    bool recording() const { return recording_; }
    // Whether the last recording ended because its source failed.
    bool failed() const { return failed_; }
    KeyEventSource* source() const { return source_.get(); }
    QPushButton* stop_button() const { return btn_stop_; }

    // The recorder's own event for a reported key; absent for a name without a keycode or an unknown type.
    static std::optional<Keystroke> keystroke_for(const QString& type, const QString& name);

signals:
    void keystroke(const kelo::Keystroke& event);
    void stopped();

private:
    void on_key_event(const QString& type, const QString& name);
    void on_failed(const QString& message);

    std::unique_ptr<KeyEventSource> source_;
    QPushButton* btn_stop_;
    bool recording_ = false;
    bool failed_ = false;
};

} // namespace kelo
