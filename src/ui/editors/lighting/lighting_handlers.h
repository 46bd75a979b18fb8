#pragma once

#include "core/protocol/protocol_lighting.h"
#include "ui/editors/lighting/lighting_effects.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QColor;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QWidget;

namespace kelo {

class SwatchButton;
class KeloDevice;
class PacedWrite;
class Keyboard;

// The rows of one lighting system in the lighting tab's shared grid. Its rows
// are appended below whatever the grid holds when it is made; they show only
// while the current device has the system.
//
// A QMK system the definition names but the firmware was built without shows
// one line saying so in place of its rows.
//
// Every user change goes to the keyboard at once; a slider's drag sends its
// latest value, paced to the keyboard's speed. A change that fails emits
// write_failed instead of letting the error out; the tab then reads the
// keyboard again, since the copy already holds the value that may not have
// arrived.
class BasicHandler : public QObject {
    Q_OBJECT
public:
    explicit BasicHandler(QGridLayout* container);
    ~BasicHandler() override;

    // Stores the device; shows the rows when the handler is valid for it,
    // else hides them.
    void set_device(std::shared_ptr<KeloDevice> device);
    virtual bool valid() const = 0;
    // The QMK system of the rows, absent for KeloRGB.
    virtual std::optional<QmkLighting> system() const { return std::nullopt; }
    // Shows the rows, or the line that the firmware lacks the system, as the
    // keyboard's last read found it.
    void update_presence();
    // Valid, but the firmware lacks the system.
    bool lacking() const;
    // The line shown in place of the rows (null without a QMK system).
    QLabel* missing_line() const { return missing_line_; }
    // Shows the values of the keyboard's copy (nothing when not valid). The
    // caller blocks the widgets' signals.
    virtual void update_from_keyboard() = 0;

    void show();
    void hide();
    void block_signals();
    void unblock_signals();
    void set_enabled(bool enabled);
    const std::vector<QWidget*>& widgets() const { return widgets_; }
    // True while one of its writes runs.
    bool writing() const { return writing_; }

signals:
    // The keyboard's values should be read again and shown.
    void update();
    void write_failed(const QString& error);

protected:
    Keyboard* keyboard() const { return keyboard_; }
    // A label (translated in the context "RGBConfigurator") and its control
    // as the next row of the grid.
    QLabel* add_row(const char* label, QWidget* control);
    // The line that says the firmware lacks the system (translated in the
    // context "RGBConfigurator"), as the next row, hidden.
    void add_missing_line(const char* text);
    // Runs a keyboard write; a failure becomes write_failed.
    void write(const std::function<void()>& change);
    // Writes the slider's values as the user drags it, through write(): the
    // latest value wins and the last one is always written (PacedWrite).
    void write_values_of(QSlider* slider, std::function<void(int)> change);
    // Opens the colour dialog over the swatch; `chosen` gets the colour
    // unless the user cancels.
    void choose_color(SwatchButton* swatch, std::function<void(const QColor&)> chosen);

private:
    QGridLayout* container_;
    std::shared_ptr<KeloDevice> device_;
    Keyboard* keyboard_ = nullptr;
    std::vector<QWidget*> widgets_;
    QLabel* missing_line_ = nullptr;
    bool writing_ = false;
    std::vector<PacedWrite*> paced_;
};

// A swatch: a clickable label with one blank whose background shows a colour.
SwatchButton* make_swatch();
void set_swatch_color(SwatchButton* swatch, const QColor& color);
QColor swatch_color(const SwatchButton* swatch);

// Hue, saturation and value of `color` as bytes (0 to 255); a colour without
// hue (grey) has hue 0.
struct HsvBytes {
    int h;
    int s;
    int v;
};
HsvBytes hsv_bytes(const QColor& color);

// QMK backlight: brightness and breathing.
class QmkBacklightHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkBacklightHandler(QGridLayout* container);
    bool valid() const override;
    std::optional<QmkLighting> system() const override { return QmkLighting::Backlight; }
    void update_from_keyboard() override;

    QSlider* brightness() const { return backlight_brightness_; }
    QCheckBox* breathing() const { return backlight_breathing_; }

private:
    QSlider* backlight_brightness_;
    QCheckBox* backlight_breathing_;
};

// QMK rgblight (underglow): effect, its speed, brightness, and a colour row
// shown only for the effects that use it.
class QmkRgblightHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkRgblightHandler(QGridLayout* container);
    bool valid() const override;
    std::optional<QmkLighting> system() const override { return QmkLighting::Rgblight; }
    void update_from_keyboard() override;

    QComboBox* effect() const { return underglow_effect_; }
    QSlider* speed() const { return underglow_speed_; }
    QSlider* brightness() const { return underglow_brightness_; }
    SwatchButton* color() const { return underglow_color_; }
    QLabel* color_label() const { return lbl_underglow_color_; }

private:
    void on_effect_changed(int index);
    void on_color_chosen(const QColor& color);

    QComboBox* underglow_effect_;
    QSlider* underglow_speed_;
    QSlider* underglow_brightness_;
    QLabel* lbl_underglow_color_;
    SwatchButton* underglow_color_;
};

// KeloRGB: the effects the keyboard supports, colour, brightness up to the
// keyboard's maximum, and speed.
class KeloRGBHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit KeloRGBHandler(QGridLayout* container);
    bool valid() const override;
    void update_from_keyboard() override;

    QComboBox* effect() const { return rgb_effect_; }
    SwatchButton* color() const { return rgb_color_; }
    QSlider* brightness() const { return rgb_brightness_; }
    QSlider* speed() const { return rgb_speed_; }
    // The effects the combo box offers, in its order.
    const std::vector<KeloRGBEffect>& effects() const { return effects_; }

private:
    void on_color_chosen(const QColor& color);

    QComboBox* rgb_effect_;
    SwatchButton* rgb_color_;
    QSlider* rgb_brightness_;
    QSlider* rgb_speed_;
    std::vector<KeloRGBEffect> effects_;
};

// Fills `box` with the effect names of a QMK table (its place is the
// effect's number) and selects `current`; a number past the table is named
// "Effect N", and the box reaches that far.
void fill_effects(QComboBox* box, const std::vector<const char*>& names, int current);

// QMK RGB matrix: effect (QMK's names), speed, brightness and colour.
class QmkRgbMatrixHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkRgbMatrixHandler(QGridLayout* container);
    bool valid() const override;
    std::optional<QmkLighting> system() const override { return QmkLighting::RgbMatrix; }
    void update_from_keyboard() override;

    QComboBox* effect() const { return effect_; }
    QSlider* speed() const { return speed_; }
    QSlider* brightness() const { return brightness_; }
    SwatchButton* color() const { return color_; }

private:
    void on_color_chosen(const QColor& color);

    QComboBox* effect_;
    QSlider* speed_;
    QSlider* brightness_;
    SwatchButton* color_;
};

// QMK LED matrix (one colour): effect, speed and brightness.
class QmkLedMatrixHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkLedMatrixHandler(QGridLayout* container);
    bool valid() const override;
    std::optional<QmkLighting> system() const override { return QmkLighting::LedMatrix; }
    void update_from_keyboard() override;

    QComboBox* effect() const { return effect_; }
    QSlider* speed() const { return speed_; }
    QSlider* brightness() const { return brightness_; }

private:
    QComboBox* effect_;
    QSlider* speed_;
    QSlider* brightness_;
};

// QMK audio: on or off, and the click of every key press.
class QmkAudioHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkAudioHandler(QGridLayout* container);
    bool valid() const override;
    std::optional<QmkLighting> system() const override { return QmkLighting::Audio; }
    void update_from_keyboard() override;

    QCheckBox* enabled() const { return enabled_; }
    QCheckBox* clicky() const { return clicky_; }

private:
    QCheckBox* enabled_;
    QCheckBox* clicky_;
};

} // namespace kelo
