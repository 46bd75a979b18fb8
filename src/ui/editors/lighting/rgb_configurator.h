#pragma once

#include "ui/basic_editor.h"

#include <QMetaObject>
#include <QString>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace kelo {

class BasicHandler;
class KeloRGBHandler;
class QmkAudioHandler;
class QmkBacklightHandler;
class QmkLedMatrixHandler;
class QmkRgbMatrixHandler;
class QmkRgblightHandler;

// The "Lighting" tab: rows for each lighting system the keyboard has
// (backlight, underglow, KeloRGB, then RGB matrix, LED matrix and audio) in
// one grid; a system the firmware lacks shows one line instead. Every change goes to
// the keyboard at once; Save asks it to keep the current lighting across
// power cycles.
//
// A write that fails is reported and the keyboard is read again, so the tab
// shows what the keyboard holds. When that read fails too, the controls are
// disabled under a note: the values they show may not be the keyboard's.
class RGBConfigurator : public BasicEditor {
    Q_OBJECT
public:
    RGBConfigurator();
    ~RGBConfigurator() override;

    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // Reads the lighting from the keyboard and shows it. Throws when the read
    // fails.
    void update_from_keyboard();
    void save();

    QmkBacklightHandler* handler_backlight() const { return handler_backlight_; }
    QmkRgblightHandler* handler_rgblight() const { return handler_rgblight_; }
    KeloRGBHandler* handler_kelorgb() const { return handler_kelorgb_; }
    QmkRgbMatrixHandler* handler_rgb_matrix() const { return handler_rgb_matrix_; }
    QmkLedMatrixHandler* handler_led_matrix() const { return handler_led_matrix_; }
    QmkAudioHandler* handler_audio() const { return handler_audio_; }
    QGridLayout* container() const { return container_; }
    QPushButton* save_button() const { return btn_save_; }
    // Says that the keyboard's lighting could not be read back.
    QLabel* failure_label() const { return lbl_failure_; }

protected:
    void lighting_changed() override;

private:
    void show_values();
    // update_from_keyboard(), turning a failure into the disabled state; the
    // error when it failed.
    std::optional<QString> refresh();
    void on_update();
    void on_write_failed(const QString& error);
    void report(const QString& error);
    void set_controls_enabled(bool enabled);

    QGridLayout* container_;
    QmkBacklightHandler* handler_backlight_;
    QmkRgblightHandler* handler_rgblight_;
    KeloRGBHandler* handler_kelorgb_;
    QmkRgbMatrixHandler* handler_rgb_matrix_;
    QmkLedMatrixHandler* handler_led_matrix_;
    QmkAudioHandler* handler_audio_;
    // All of them, in the order of their rows.
    std::vector<BasicHandler*> handlers_;
    QPushButton* btn_save_;
    QLabel* lbl_failure_;
    // While the editor reads or writes, the keyboard's change notifications
    // are its own doing.
    bool busy_ = false;
};

} // namespace kelo
