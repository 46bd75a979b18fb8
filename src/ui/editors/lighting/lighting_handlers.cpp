/*
 * Ties rows of controls in a shared grid to the lighting and audio settings of the open keyboard,
 * one handler for each system. set_device picks the keyboard and shows or hides the rows,
 * update_from_keyboard moves the controls to the keyboard's values, and a user's change goes back
 * through write(), which turns an exception into write_failed. Sliders pass through a PacedWrite
 * first, so their values can wait; check boxes and lists write at once. Handlers whose swatch
 * depends on a written value emit update() so that it can be read back.
 */
#include "ui/editors/lighting/lighting_handlers.h"

#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "ui/editors/lighting/paced_write.h"
#include "ui/keyboard_left.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/accessible_label.h"
#include "ui/widgets/color_dialog.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace kelo {

namespace {

constexpr int BYTE_MAX = 255;
constexpr char SWATCH_COLOR[] = "swatch_color";

QSlider* make_slider(int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, maximum);
    return slider;
}

// A fraction of 0 to 1 as a byte, cut to a whole number. QColor keeps 16 bits per channel, so a byte's worth
// (128 of #808080) comes back as 127.99999...; the small addition keeps it 128 without moving any true fraction
// across a whole number.
int to_byte(double fraction)
{
    // A negative fraction is raised to 0 first. 0.5 gives 127.5 and is cut to 127; 1.0 gives 255.
    return std::clamp(static_cast<int>(std::floor(std::max(0.0, fraction) * BYTE_MAX + 1e-6)), 0, BYTE_MAX);
}

} // namespace

BasicHandler::BasicHandler(QGridLayout* container) : container_(container)
{
}

BasicHandler::~BasicHandler() = default;

// Only chooses the keyboard and which rows are seen. The controls keep their former values until
// update_from_keyboard is called.
void BasicHandler::set_device(std::shared_ptr<KeloDevice> device)
{
    // A value still waiting was meant for the keyboard that was shown.
    for (PacedWrite* paced : paced_)
        paced->drop();
    device_ = std::move(device);
    // Set before valid() and lacking() are asked, since both look at the keyboard. Without a
    // device it is null, the handlers find themselves not valid, and the rows are hidden.
    keyboard_ = device_ ? device_->keyboard() : nullptr;
    if (valid() && !lacking())
        show();
    else
        hide();
    if (missing_line_)
        missing_line_->setVisible(lacking());
}

// True when the handler applies to this keyboard but the firmware was found to lack the system. A
// handler that names no system is not lacking. valid() must stand before the use of keyboard_,
// because it is what rules out null.
bool BasicHandler::lacking() const
{
    const std::optional<QmkLighting> own = system();
    return own && valid() && keyboard_->lighting().missing_in_firmware(*own);
}

// Only a change of presence touches the rows: which of them show otherwise
// (the underglow's colour row) is the handler's own business.
void BasicHandler::update_presence()
{
    // The line should be hidden exactly when nothing is lacking, so differing values mean that it
    // already shows the right state: hidden (true) and lacking (false) is settled. isHidden() is
    // asked rather than isVisible(), which is also false while the line merely sits on a tab that
    // is not on screen.
    if (!missing_line_ || missing_line_->isHidden() != lacking())
        return;
    missing_line_->setVisible(lacking());
    if (lacking())
        hide();
    else if (valid())
        show();
}

void BasicHandler::show()
{
    for (QWidget* widget : widgets_)
        widget->show();
}

void BasicHandler::hide()
{
    for (QWidget* widget : widgets_)
        widget->hide();
}

// Covers the labels and controls of the rows, not the handler's own signals. Between this and
// unblock_signals a control can be moved without its change being taken for the user's and written
// to the keyboard.
void BasicHandler::block_signals()
{
    for (QWidget* widget : widgets_)
        widget->blockSignals(true);
}

void BasicHandler::unblock_signals()
{
    for (QWidget* widget : widgets_)
        widget->blockSignals(false);
}

void BasicHandler::set_enabled(bool enabled)
{
    for (QWidget* widget : widgets_)
        widget->setEnabled(enabled);
}

// Appends a label and its control as the next row and enters both in widgets_, which is what show,
// hide, set_enabled and the signal blocking go through. The label is returned for a handler that
// must hide one row by itself.
QLabel* BasicHandler::add_row(const char* label, QWidget* control)
{
    // An empty grid still reports one row.
    const int row = container_->count() == 0 ? 0 : container_->rowCount();
    auto* title = new QLabel(QCoreApplication::translate("RGBConfigurator", label));
    container_->addWidget(title, row, 0);
    container_->addWidget(control, row, 1);
    name_by_label(title, control);
    widgets_.push_back(title);
    widgets_.push_back(control);
    return title;
}

void BasicHandler::add_missing_line(const char* text)
{
    const int row = container_->count() == 0 ? 0 : container_->rowCount();
    missing_line_ = new QLabel(QCoreApplication::translate("RGBConfigurator", text));
    // One line: a wrapped label in the grid of preferred size would be cut.
    missing_line_->setWordWrap(false);
    // Spans both columns and stays out of widgets_, so that hide() can take the rows away while
    // this line remains to explain why.
    container_->addWidget(missing_line_, row, 0, 1, 2);
    missing_line_->hide();
}

// Runs a change of the keyboard with writing_ set. Without a keyboard the change is skipped
// silently. When the change throws, the rollback restores writing_ before the catch block runs, so
// whoever receives write_failed finds the write already over. The caller is not told of the
// failure; one that needs to know sets a flag as the last step of its change.
void BasicHandler::write(const std::function<void()>& change)
{
    if (!keyboard_)
        return;
    try {
        const QScopedValueRollback<bool> writing(writing_, true);
        change();
    } catch (const std::exception& e) {
        emit write_failed(QString::fromUtf8(e.what()));
    }
}

// Sends the slider's values through a PacedWrite, owned by this handler and listed in paced_ so
// that set_device can drop what is waiting. write() is entered when the value is let through, not
// when the slider moves, so the keyboard is checked at that time.
void BasicHandler::write_values_of(QSlider* slider, std::function<void(int)> change)
{
    auto* paced =
        new PacedWrite([this, change = std::move(change)](int value) { write([&] { change(value); }); }, this);
    paced_.push_back(paced);
    connect(slider, &QSlider::valueChanged, paced, &PacedWrite::set);
}

void BasicHandler::choose_color(SwatchButton* swatch, std::function<void(const QColor&)> chosen)
{
    QDialog* dialog =
        ask_color(swatch, swatch_color(swatch),
                  guarded("BasicHandler::choose_color", [swatch, chosen = std::move(chosen)](const QColor& color) {
                      // An invalid colour means that none was chosen: the swatch and the keyboard
                      // stay as they are.
                      if (!color.isValid())
                          return;
                      set_swatch_color(swatch, color);
                      chosen(color);
                  }));
    if (dialog && keyboard_)
        end_with_keyboard(dialog, *keyboard_);
}

SwatchButton* make_swatch()
{
    auto* swatch = new SwatchButton();
    swatch->setText(QStringLiteral(" "));
    swatch->setMinimumWidth(48);
    swatch->setCursor(Qt::PointingHandCursor);
    // Gives the swatch a valid colour from the start, so that the colour dialog has one to open
    // with before anything was read from a keyboard.
    set_swatch_color(swatch, QColor(Qt::black));
    return swatch;
}

void set_swatch_color(SwatchButton* swatch, const QColor& color)
{
    // The colour is kept as a property beside the style sheet, which is only for drawing.
    // swatch_color reads the property and gets the QColor itself instead of having to parse the
    // sheet.
    swatch->setProperty(SWATCH_COLOR, color);
    swatch->setStyleSheet(QStringLiteral("QWidget { background-color: %1}").arg(color.name()));
}

QColor swatch_color(const SwatchButton* swatch)
{
    return swatch->property(SWATCH_COLOR).value<QColor>();
}

// Scales hue, saturation and value each to the full byte, so hue is not in degrees: pure green, at
// 120 of 360 degrees, becomes 85, 255, 255.
HsvBytes hsv_bytes(const QColor& color)
{
    // A grey has no hue (QColor says -1); the keyboard gets 0.
    return {to_byte(color.hsvHueF()), to_byte(color.hsvSaturationF()), to_byte(color.valueF())};
}

QmkBacklightHandler::QmkBacklightHandler(QGridLayout* container)
    : BasicHandler(container), backlight_brightness_(make_slider(BYTE_MAX)), backlight_breathing_(new QCheckBox())
{
    add_row("Backlight Brightness", backlight_brightness_);
    add_row("Backlight Breathing", backlight_breathing_);
    add_missing_line("The keyboard's firmware lacks the backlight its definition names.");
    hide();
    write_values_of(backlight_brightness_, [this](int value) { keyboard()->set_qmk_backlight_brightness(value); });
    connect(backlight_breathing_, &QCheckBox::toggled, this,
            [this](bool on) { write([&] { keyboard()->set_qmk_backlight_effect(on ? 1 : 0); }); });
}

bool QmkBacklightHandler::valid() const
{
    return keyboard() && keyboard()->lighting().lighting_qmk_backlight();
}

// Blocks no signals itself. Unless block_signals was called before, a control that moves here
// reports a change and its value goes back to the keyboard. The same holds for the other handlers'
// update_from_keyboard.
void QmkBacklightHandler::update_from_keyboard()
{
    if (!valid() || lacking())
        return;
    const ProtocolLighting& lighting = keyboard()->lighting();
    backlight_brightness_->setValue(lighting.backlight_brightness());
    // Breathing is effect 1, and the check box writes 1 or 0; any other effect number shows as
    // unchecked.
    backlight_breathing_->setChecked(lighting.backlight_effect() == 1);
}

QmkRgblightHandler::QmkRgblightHandler(QGridLayout* container)
    : BasicHandler(container), underglow_effect_(new QComboBox()), underglow_speed_(make_slider(BYTE_MAX)),
      underglow_brightness_(make_slider(BYTE_MAX)), underglow_color_(make_swatch())
{
    // Filled before the list is connected: adding the first item selects it, and on_effect_changed
    // would then use the colour label, which does not exist until its row is added below.
    for (const QmkRgblightEffect& effect : QMK_RGBLIGHT_EFFECTS)
        underglow_effect_->addItem(QString::fromLatin1(effect.name));
    add_row("Underglow Effect", underglow_effect_);
    add_row("Underglow Speed", underglow_speed_);
    add_row("Underglow Brightness", underglow_brightness_);
    lbl_underglow_color_ = add_row("Underglow Color", underglow_color_);
    add_missing_line("The keyboard's firmware lacks the underglow its definition names.");
    hide();
    write_values_of(underglow_speed_, [this](int value) { keyboard()->set_qmk_rgblight_effect_speed(value); });
    connect(underglow_effect_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { on_effect_changed(index); });
    write_values_of(underglow_brightness_, [this](int value) {
        keyboard()->set_qmk_rgblight_brightness(value);
        // The swatch shows the brightness as the colour's value: read back what the keyboard made of it.
        emit update();
    });
    connect(underglow_color_, &SwatchButton::clicked, this,
            [this] { choose_color(underglow_color_, [this](const QColor& color) { on_color_chosen(color); }); });
}

bool QmkRgblightHandler::valid() const
{
    return keyboard() && keyboard()->lighting().lighting_qmk_rgblight();
}

void QmkRgblightHandler::update_from_keyboard()
{
    if (!valid() || lacking())
        return;
    const ProtocolLighting& lighting = keyboard()->lighting();
    underglow_brightness_->setValue(lighting.underglow_brightness());
    underglow_speed_->setValue(lighting.underglow_effect_speed());
    // The list is in table order, so the effect's number is its row. A number past the table
    // selects nothing.
    underglow_effect_->setCurrentIndex(lighting.underglow_effect());
    const auto [hue, saturation] = lighting.underglow_color();
    // fromHsvF wants fractions of 0 to 1, so the brightness is clamped before it is divided. Hue
    // 85, saturation 255 and brightness 128 give a green of half brightness.
    set_swatch_color(underglow_color_,
                     QColor::fromHsvF(hue / double{BYTE_MAX}, saturation / double{BYTE_MAX},
                                      std::clamp(lighting.underglow_brightness(), 0, BYTE_MAX) / double{BYTE_MAX}));
}

// Shows the colour row only for effects that use it, then writes the effect: row 1, "Solid Color",
// shows it and row 6, "Rainbow Mood 1", hides it. With no row selected (-1) the colour row is
// hidden and nothing is written.
void QmkRgblightHandler::on_effect_changed(int index)
{
    const bool uses_color = index >= 0 && static_cast<size_t>(index) < QMK_RGBLIGHT_EFFECTS.size() &&
                            QMK_RGBLIGHT_EFFECTS[static_cast<size_t>(index)].color_picker;
    lbl_underglow_color_->setVisible(uses_color);
    underglow_color_->setVisible(uses_color);
    if (index >= 0)
        write([&] { keyboard()->set_qmk_rgblight_effect(index); });
}

// The colour's value byte is sent along, so choosing a darker colour also lowers the brightness.
// `sent` is set only if the setter returned without throwing; update() is then emitted after
// write() has finished, to bring the brightness slider and the swatch in line.
void QmkRgblightHandler::on_color_chosen(const QColor& color)
{
    const HsvBytes hsv = hsv_bytes(color);
    bool sent = false;
    write([&] {
        keyboard()->set_qmk_rgblight_color(hsv.h, hsv.s, hsv.v);
        sent = true;
    });
    if (sent)
        emit update();
}

KeloRGBHandler::KeloRGBHandler(QGridLayout* container)
    : BasicHandler(container), rgb_effect_(new QComboBox()), rgb_color_(make_swatch()),
      rgb_brightness_(make_slider(BYTE_MAX)), rgb_speed_(make_slider(BYTE_MAX))
{
    add_row("RGB Effect", rgb_effect_);
    add_row("RGB Color", rgb_color_);
    add_row("RGB Brightness", rgb_brightness_);
    add_row("RGB Speed", rgb_speed_);
    hide();
    // The row is not the effect's id here, because the list holds only supported effects; effects_
    // translates it.
    connect(rgb_effect_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && static_cast<size_t>(index) < effects_.size())
            write([&] { keyboard()->set_kelorgb_mode(effects_[static_cast<size_t>(index)].id); });
    });
    write_values_of(rgb_brightness_, [this](int value) { keyboard()->set_kelorgb_brightness(value); });
    write_values_of(rgb_speed_, [this](int value) { keyboard()->set_kelorgb_speed(value); });
    connect(rgb_color_, &SwatchButton::clicked, this,
            [this] { choose_color(rgb_color_, [this](const QColor& color) { on_color_chosen(color); }); });
}

bool KeloRGBHandler::valid() const
{
    return keyboard() && keyboard()->lighting().lighting_kelorgb();
}

// Rebuilds the list from the effects this keyboard supports, keeping effects_ and the box in step
// so that row i names effects_[i]. With 0, 2 and 6 supported, "Breathing" (id 6) is row 2.
void KeloRGBHandler::update_from_keyboard()
{
    if (!valid())
        return;
    const ProtocolLighting& lighting = keyboard()->lighting();
    effects_.clear();
    rgb_effect_->clear();
    for (const KeloRGBEffect& effect : KELORGB_EFFECTS) {
        if (lighting.rgb_supported_effects().contains(effect.id)) {
            effects_.push_back(effect);
            rgb_effect_->addItem(QString::fromLatin1(effect.name));
        }
    }
    // Looks for the row of the current mode by id. A mode that is not in the list leaves the
    // selection as filling the box left it.
    const auto current = std::find_if(effects_.begin(), effects_.end(),
                                      [&](const KeloRGBEffect& effect) { return effect.id == lighting.rgb_mode(); });
    if (current != effects_.end())
        rgb_effect_->setCurrentIndex(static_cast<int>(current - effects_.begin()));
    const auto [hue, saturation, value] = lighting.rgb_hsv();
    // The maximum must come before the value: a slider cuts a value to its range, so under an
    // earlier keyboard's maximum of 120 a brightness of 200 would show as 120.
    rgb_brightness_->setMaximum(std::max(0, lighting.rgb_maximum_brightness()));
    rgb_brightness_->setValue(value);
    rgb_speed_->setValue(lighting.rgb_speed());
    // Drawn at full value, unlike the underglow's swatch: brightness has its own slider here, and
    // a dim setting does not darken the colour.
    set_swatch_color(rgb_color_, QColor::fromHsvF(hue / double{BYTE_MAX}, saturation / double{BYTE_MAX}, 1.0));
}

// Only hue and saturation come from the dialog: the brightness stays as the slider set it.
void KeloRGBHandler::on_color_chosen(const QColor& color)
{
    const HsvBytes hsv = hsv_bytes(color);
    bool sent = false;
    write([&] {
        // The brightness is taken from the keyboard's lighting state and not from the slider,
        // whose latest value may still be waiting in its PacedWrite.
        keyboard()->set_kelorgb_color(hsv.h, hsv.s, std::get<2>(keyboard()->lighting().rgb_hsv()));
        sent = true;
    });
    if (sent)
        emit update();
}

} // namespace kelo

namespace kelo {

namespace {

// The colour of a swatch from hue and saturation bytes, at the brightness
// byte as its value.
QColor swatch_of(const std::pair<int, int>& color, int brightness)
{
    return QColor::fromHsvF(color.first / double{BYTE_MAX}, color.second / double{BYTE_MAX},
                            std::clamp(brightness, 0, BYTE_MAX) / double{BYTE_MAX});
}

// Lets one fill_effects serve tables of different lengths. Only the pointers are copied; the names
// are string literals and outlive the vector.
template <size_t N>
std::vector<const char*> names_of(const std::array<const char*, N>& table)
{
    return {table.begin(), table.end()};
}

} // namespace

// Fills the list so that the row is the effect's number, adding numbered rows when the current
// effect lies past the known names. With 50 names and effect 52, the rows "Effect 50" to "Effect
// 52" are added and the last is selected. The rows stop at 255, the highest a byte can hold; a
// current effect above that, or a negative one, selects nothing.
void fill_effects(QComboBox* box, const std::vector<const char*>& names, int current)
{
    box->clear();
    for (const char* name : names)
        box->addItem(QString::fromLatin1(name));
    for (int number = static_cast<int>(names.size()); number <= std::min(current, BYTE_MAX); ++number)
        box->addItem(QStringLiteral("Effect %1").arg(number));
    box->setCurrentIndex(current >= 0 && current < box->count() ? current : -1);
}

// The effect list stays empty here, because its length depends on the effect the keyboard reports;
// update_from_keyboard fills it.
QmkRgbMatrixHandler::QmkRgbMatrixHandler(QGridLayout* container)
    : BasicHandler(container), effect_(new QComboBox()), speed_(make_slider(BYTE_MAX)),
      brightness_(make_slider(BYTE_MAX)), color_(make_swatch())
{
    add_row("RGB Matrix Effect", effect_);
    add_row("RGB Matrix Speed", speed_);
    add_row("RGB Matrix Brightness", brightness_);
    add_row("RGB Matrix Color", color_);
    add_missing_line("The keyboard's firmware lacks the RGB matrix its definition names.");
    hide();
    connect(effect_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Clearing the list reports -1, which is no effect to write.
        if (index >= 0)
            write([&] { keyboard()->lighting().set_qmk_rgb_matrix_effect(index); });
    });
    write_values_of(speed_, [this](int value) { keyboard()->lighting().set_qmk_rgb_matrix_effect_speed(value); });
    write_values_of(brightness_, [this](int value) {
        keyboard()->lighting().set_qmk_rgb_matrix_brightness(value);
        // The swatch shows the brightness as the colour's value.
        emit update();
    });
    connect(color_, &SwatchButton::clicked, this,
            [this] { choose_color(color_, [this](const QColor& color) { on_color_chosen(color); }); });
}

bool QmkRgbMatrixHandler::valid() const
{
    return keyboard() && keyboard()->lighting().lighting_qmk_rgb_matrix();
}

void QmkRgbMatrixHandler::update_from_keyboard()
{
    if (!valid() || lacking())
        return;
    const ProtocolLighting& lighting = keyboard()->lighting();
    // Refilled on each update, so numbered rows added for an earlier effect or keyboard do not
    // linger.
    fill_effects(effect_, names_of(QMK_RGB_MATRIX_EFFECTS), lighting.rgb_matrix_effect());
    speed_->setValue(lighting.rgb_matrix_effect_speed());
    brightness_->setValue(lighting.rgb_matrix_brightness());
    set_swatch_color(color_, swatch_of(lighting.rgb_matrix_color(), lighting.rgb_matrix_brightness()));
}

// As for the underglow, the value byte goes with the colour, so the brightness can change and is
// read back after a write that succeeded.
void QmkRgbMatrixHandler::on_color_chosen(const QColor& color)
{
    const HsvBytes hsv = hsv_bytes(color);
    bool sent = false;
    write([&] {
        keyboard()->lighting().set_qmk_rgb_matrix_color(hsv.h, hsv.s, hsv.v);
        sent = true;
    });
    if (sent)
        emit update();
}

// These effects have one colour, so there is no swatch, and the brightness slider needs no
// update() after its write.
QmkLedMatrixHandler::QmkLedMatrixHandler(QGridLayout* container)
    : BasicHandler(container), effect_(new QComboBox()), speed_(make_slider(BYTE_MAX)),
      brightness_(make_slider(BYTE_MAX))
{
    add_row("LED Matrix Effect", effect_);
    add_row("LED Matrix Speed", speed_);
    add_row("LED Matrix Brightness", brightness_);
    add_missing_line("The keyboard's firmware lacks the LED matrix its definition names.");
    hide();
    connect(effect_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0)
            write([&] { keyboard()->lighting().set_qmk_led_matrix_effect(index); });
    });
    write_values_of(speed_, [this](int value) { keyboard()->lighting().set_qmk_led_matrix_effect_speed(value); });
    write_values_of(brightness_, [this](int value) { keyboard()->lighting().set_qmk_led_matrix_brightness(value); });
}

bool QmkLedMatrixHandler::valid() const
{
    return keyboard() && keyboard()->lighting().lighting_qmk_led_matrix();
}

void QmkLedMatrixHandler::update_from_keyboard()
{
    if (!valid() || lacking())
        return;
    const ProtocolLighting& lighting = keyboard()->lighting();
    fill_effects(effect_, names_of(QMK_LED_MATRIX_EFFECTS), lighting.led_matrix_effect());
    speed_->setValue(lighting.led_matrix_effect_speed());
    brightness_->setValue(lighting.led_matrix_brightness());
}

// Audio is kept with the lighting state, so it is handled like a lighting system. The two check
// boxes are written independently: switching audio off does not touch the clicky setting.
QmkAudioHandler::QmkAudioHandler(QGridLayout* container)
    : BasicHandler(container), enabled_(new QCheckBox()), clicky_(new QCheckBox())
{
    add_row("Audio", enabled_);
    add_row("Audio Clicky", clicky_);
    add_missing_line("The keyboard's firmware lacks the audio its definition names.");
    hide();
    connect(enabled_, &QCheckBox::toggled, this,
            [this](bool on) { write([&] { keyboard()->lighting().set_qmk_audio_enabled(on ? 1 : 0); }); });
    connect(clicky_, &QCheckBox::toggled, this,
            [this](bool on) { write([&] { keyboard()->lighting().set_qmk_audio_clicky(on ? 1 : 0); }); });
}

bool QmkAudioHandler::valid() const
{
    return keyboard() && keyboard()->lighting().lighting_qmk_audio();
}

void QmkAudioHandler::update_from_keyboard()
{
    if (!valid() || lacking())
        return;
    const ProtocolLighting& lighting = keyboard()->lighting();
    // Only 1 counts as on; any other value shows as unchecked.
    enabled_->setChecked(lighting.audio_enabled() == 1);
    clicky_->setChecked(lighting.audio_clicky() == 1);
}

} // namespace kelo
