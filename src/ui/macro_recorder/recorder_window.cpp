/*
 * Shows the stop button while a key source runs and passes the source's keys on as keystrokes. One
 * flag, recording_, gates everything: events and failures that come outside a recording are
 * ignored. A click and a failure end in the same stop(), so listeners get one `stopped` for each
 * recording.
 */
#include "ui/macro_recorder/recorder_window.h"

#include "ui/message_box.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace kelo {

namespace {

QString tr_recorder(const char* text)
{
    return QCoreApplication::translate("MacroRecorder", text);
}

} // namespace

RecorderWindow::RecorderWindow(std::unique_ptr<KeyEventSource> source, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), source_(std::move(source)),
      btn_stop_(new QPushButton(tr_recorder("Stop recording")))
{
#ifdef Q_OS_WIN
    setWindowFlag(Qt::FramelessWindowHint);
#else
    setWindowFlag(Qt::X11BypassWindowManagerHint);
#endif
    auto* column = new QVBoxLayout(this);
    // The button was made without a parent; the layout gives it to this window, which then owns
    // it.
    column->addWidget(btn_stop_);
    connect(btn_stop_, &QPushButton::clicked, this, &RecorderWindow::stop);
    connect(source_.get(), &KeyEventSource::key_event, this, &RecorderWindow::on_key_event);
    connect(source_.get(), &KeyEventSource::failed, this, &RecorderWindow::on_failed);
}

RecorderWindow::~RecorderWindow()
{
    // Stops the source directly, so that no `stopped` is emitted from a window being destroyed.
    if (recording_)
        source_->stop();
}

void RecorderWindow::start()
{
    // Set before the source starts, because a source may emit `failed` from within its start() and
    // on_failed ignores it otherwise.
    recording_ = true;
    failed_ = false;
    show();
    adjustSize();
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With a centre at x = 959 and a width of 200, the left edge lands at 859.
        move(static_cast<int>(std::lround(area.center().x() - width() / 2.0)), 0);
    }
    source_->start();
}

void RecorderWindow::stop()
{
    if (!recording_)
        return;
    // Cleared first, so a repeated stop() returns at the check above.
    recording_ = false;
    source_->stop();
    hide();
    emit stopped();
}

std::optional<Keystroke> RecorderWindow::keystroke_for(const QString& type, const QString& name)
{
    const KeycodePtr keycode = Keycode::find_by_recorder_alias(name);
    if (!keycode)
        return std::nullopt;
    if (type == QLatin1String("down"))
        return KeyDown(keycode);
    if (type == QLatin1String("up"))
        return KeyUp(keycode);
    return std::nullopt;
}

void RecorderWindow::on_key_event(const QString& type, const QString& name)
{
    if (!recording_)
        return;
    if (const std::optional<Keystroke> event = keystroke_for(type, name))
        emit keystroke(*event);
}

void RecorderWindow::on_failed(const QString& message)
{
    if (!recording_)
        return;
    // What was recorded before the source gave up is kept; the user learns why the recording ended.
    failed_ = true;
    // failed_ is already set here, so a slot of `stopped` can ask failed(). The message comes
    // after the window is hidden.
    stop();
    show_warning(nullptr, QString(), message);
}

} // namespace kelo
