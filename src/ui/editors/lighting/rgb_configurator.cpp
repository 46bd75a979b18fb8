/*
 * Puts the rows of six lighting handlers into one grid and keeps them in step with the keyboard. A
 * new device goes to the handlers first, then the keyboard is read and its copy shown. A handler
 * sends its own changes; when one fails, or a handler asks for an update, the same read-and-show
 * path runs again. A failed read disables the rows until a later read succeeds or another device
 * is set. The handlers and this editor share the keyboard's copy, so redraws are held back while a
 * read or a write is under way.
 */
#include "ui/editors/lighting/rgb_configurator.h"

#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "ui/editor_host.h"
#include "ui/editors/lighting/lighting_handlers.h"
#include "ui/uncaught_hook.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>

namespace kelo {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("RGBConfigurator", text);
}

} // namespace

RGBConfigurator::RGBConfigurator()
    : container_(new QGridLayout()), btn_save_(new QPushButton(translated("Save"))), lbl_failure_(new QLabel())
{
    auto* holder = new QWidget();
    // With the grid installed on a widget first, the controls the handlers add to it become
    // children of that widget.
    holder->setLayout(container_);
    holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // Sliders get room to be dragged with some precision.
    container_->setColumnMinimumWidth(1, 320);

    // Created in this order, the handlers' rows follow one another in the grid.
    handler_backlight_ = new QmkBacklightHandler(container_);
    handler_rgblight_ = new QmkRgblightHandler(container_);
    handler_kelorgb_ = new KeloRGBHandler(container_);
    handler_rgb_matrix_ = new QmkRgbMatrixHandler(container_);
    handler_led_matrix_ = new QmkLedMatrixHandler(container_);
    handler_audio_ = new QmkAudioHandler(container_);
    handlers_ = {handler_backlight_,  handler_rgblight_,   handler_kelorgb_,
                 handler_rgb_matrix_, handler_led_matrix_, handler_audio_};
    for (BasicHandler* handler : handlers_) {
        // The handlers are given only the grid, so this parent is what deletes them; the
        // destructor has nothing to do.
        handler->setParent(this);
        connect(handler, &BasicHandler::update, this, guarded("RGBConfigurator::update", [this] { on_update(); }));
        connect(handler, &BasicHandler::write_failed, this,
                guarded("RGBConfigurator::write_failed", [this](const QString& error) { on_write_failed(error); }));
    }

    lbl_failure_->setWordWrap(true);
    lbl_failure_->setAlignment(Qt::AlignCenter);
    lbl_failure_->setText(
        translated("The keyboard's lighting could not be read back, so the values shown may not be what "
                   "it holds. Press Refresh to open it again."));
    lbl_failure_->hide();

    connect(btn_save_, &QPushButton::clicked, this, guarded("RGBConfigurator::save", [this] { save(); }));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btn_save_);

    addStretch();
    addWidget(lbl_failure_);
    addWidget(holder, 0, Qt::AlignHCenter);
    addStretch();
    addLayout(buttons);
}

RGBConfigurator::~RGBConfigurator() = default;

bool RGBConfigurator::valid() const
{
    // One system is enough for the tab to apply; without a keyboard it never does.
    const Keyboard* kb = keyboard();
    if (!kb)
        return false;
    const ProtocolLighting& lighting = kb->lighting();
    return lighting.lighting_qmk_rgblight() || lighting.lighting_qmk_backlight() || lighting.lighting_kelorgb() ||
           lighting.lighting_qmk_rgb_matrix() || lighting.lighting_qmk_led_matrix() || lighting.lighting_qmk_audio();
}

void RGBConfigurator::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(device);
    for (BasicHandler* handler : handlers_)
        handler->set_device(device);
    // Clears the disabled state a failed read on the previous device may have left, even when the
    // new one has no lighting and the function returns below.
    set_controls_enabled(true);

    if (!valid())
        return;
    if (const auto error = refresh())
        report(*error);
}

void RGBConfigurator::lighting_changed()
{
    // Whoever else changes the lighting (a layout restore, the offline keyboard's reset), the rows follow the copy.
    // The editor's own writes and reads show their values themselves; redrawing in the middle of one would refill
    // the very list whose change is being sent.
    const bool own = busy_ || std::any_of(handlers_.begin(), handlers_.end(),
                                          [](const BasicHandler* handler) { return handler->writing(); });
    if (!own)
        show_values();
}

void RGBConfigurator::update_from_keyboard()
{
    {
        // The flag covers only the read and is restored even if that throws. A change notice
        // arriving meanwhile is skipped, as the redraw below follows; after a failed read the old
        // values stay on show.
        const QScopedValueRollback<bool> busy(busy_, true);
        keyboard()->reload_rgb();
    }
    show_values();
}

void RGBConfigurator::show_values()
{
    // Every handler is silenced before the first is filled: setting a control emits the same
    // signals as a user's change and would send the value back to the keyboard.
    for (BasicHandler* handler : handlers_)
        handler->block_signals();
    for (BasicHandler* handler : handlers_) {
        handler->update_presence();
        handler->update_from_keyboard();
    }
    for (BasicHandler* handler : handlers_)
        handler->unblock_signals();
}

void RGBConfigurator::save()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    try {
        kb->save_rgb();
    } catch (const std::exception& e) {
        // Nothing shown changed: the keyboard only did not store it.
        report(QString::fromUtf8(e.what()));
    }
}

std::optional<QString> RGBConfigurator::refresh()
{
    // No keyboard counts as no error and leaves the controls as they are. A failed read is
    // returned as text rather than thrown, so a caller can join it to another error.
    if (!keyboard())
        return std::nullopt;
    try {
        update_from_keyboard();
    } catch (const std::exception& e) {
        set_controls_enabled(false);
        return QString::fromUtf8(e.what());
    }
    set_controls_enabled(true);
    return std::nullopt;
}

void RGBConfigurator::on_update()
{
    if (const auto error = refresh())
        report(*error);
}

// The copy already holds the value that failed: only reading the keyboard tells what it now shows.
void RGBConfigurator::on_write_failed(const QString& error)
{
    // Both failures end in one message: a write failing with "A" and a read failing with "B" give
    // "A", then on a new line "Reading the lighting back failed as well: B".
    QString text = error;
    if (const auto read_error = refresh())
        text += QLatin1Char('\n') + translated("Reading the lighting back failed as well: %1").arg(*read_error);
    report(text);
}

void RGBConfigurator::report(const QString& error)
{
    // Without a host to show the message, the error goes on to the caller as an exception.
    if (!has_host())
        throw Error(error);
    host().show_error(error);
}

void RGBConfigurator::set_controls_enabled(bool enabled)
{
    for (BasicHandler* handler : handlers_)
        handler->set_enabled(enabled);
    // The notice is the counterpart of the disabled rows: it shows exactly when they are off.
    lbl_failure_->setVisible(!enabled);
}

} // namespace kelo
