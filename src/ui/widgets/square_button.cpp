#include "ui/widgets/square_button.h"

#include "core/keycodes/keycode_display.h"
#include "ui/constants.h"
#include "ui/themes.h"
#include "ui/widgets/size_unit.h"

#include <QApplication>
#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace kelo {

SquareButton::SquareButton(QWidget* parent) : QPushButton(parent)
{
}

void SquareButton::setRelSize(double ratio)
{
    scale_ = ratio;
    updateGeometry();
}

QSize SquareButton::sizeHint() const
{
    const int side = static_cast<int>(std::lround(size_unit(*this) * scale_));
    return {side, side};
}

void SquareButton::set_marked(bool marked)
{
    if (marked_ == marked)
        return;
    marked_ = marked;
    update();
}

void SquareButton::paintEvent(QPaintEvent* event)
{
    if (!marked_) {
        QPushButton::paintEvent(event);
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    // Read from the palette at paint time, so a theme changed while the button is on screen recolours it.
    QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
    // The mark has to stand 3:1 from the buttons beside it. A light theme's highlight is often a middle blue that
    // the style's gradient lifts further: darken it, with room for that lift, until it does.
    const QColor button = palette().color(QPalette::Active, QPalette::Button);
    constexpr double MARK_CONTRAST = 4.5;
    for (int step = 0;
         step < 20 && fill.lightnessF() < button.lightnessF() && Theme::contrast(fill, button) < MARK_CONTRAST; ++step)
        fill = fill.darker(110);
    const QColor text = palette().color(QPalette::Active, QPalette::HighlightedText);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option.palette.setColor(group, QPalette::Button, fill);
        option.palette.setColor(group, QPalette::ButtonText, text);
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

SquareButton* make_keycode_button(const KeycodePtr& keycode, QWidget* parent)
{
    auto* button = new SquareButton(parent);
    button->setRelSize(KEYCODE_BTN_RATIO);
    reuse_keycode_button(*button, keycode);
    return button;
}

void reuse_keycode_button(SquareButton& button, const KeycodePtr& keycode)
{
    button.set_keycode(keycode);
    button.setToolTip(Keycode::tooltip(keycode->qmk_id()).value_or(QString()));
}

void relabel_buttons(const std::vector<SquareButton*>& buttons)
{
    const KeymapOverride& table = KeycodeDisplay::keymap_override();
    const QColor link = QApplication::palette().color(QPalette::Link);
    // Four components need "rgba": Qt's style sheets drop an "rgb" colour given an alpha.
    const QString override_style = QStringLiteral("QPushButton {color: rgba(%1, %2, %3, %4);}")
                                       .arg(link.red())
                                       .arg(link.green())
                                       .arg(link.blue())
                                       .arg(link.alpha());
    // A button without a language label keeps no style sheet at all: thousands of buttons each with an (empty)
    // sheet of their own would all be polished and painted through the style-sheet style.
    const QString plain_style;
    for (SquareButton* button : buttons) {
        const KeycodePtr& kc = button->keycode();
        if (!kc)
            continue;
        const auto it = table.constFind(kc->qmk_id());
        QString text;
        if (it != table.cend()) {
            text = *it;
            if (button->styleSheet() != override_style)
                button->setStyleSheet(override_style);
        } else {
            text = kc->label();
            if (button->styleSheet() != plain_style)
                button->setStyleSheet(plain_style);
        }
        // A keycode without a label (a blank key) is still read out, by its name.
        button->setAccessibleName(text.isEmpty() ? kc->qmk_id() : QString());
        button->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

} // namespace kelo
