#pragma once

#include <QProxyStyle>

namespace kelo {

// The application's style with two differences. The focus frame is one that can be seen (see drawPrimitive).
// The other nobody can see: the icon of a tool bar's or menu bar's extension
// button is read when it is first drawn, not when the bar is made. Reading that one picture is the first image
// read of the program, and it makes Qt look up and load every image plugin it has, which would otherwise hold up
// the first paint of a window whose menu bar never needs the button.
class LazyIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // `key`: the style to show, as QStyleFactory names it ("Fusion").
    explicit LazyIconStyle(const QString& key);

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // The focus frame the style draws after a keyboard move (on tabs, lists) is solid and reads against what it
    // is drawn on; the base style's is a faint tint of the highlight. Focused buttons and fields get the same.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The same frame on a tab that has the focus, in place of the base style's tint of its face.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    // And on spin boxes and sliders, whose focus the base style shows only as the same faint tint.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    QString key_;
};

} // namespace kelo
