#include "ui/lazy_icon_style.h"

#include "ui/widgets/focus_frame.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QIconEngine>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>
#include <optional>

namespace kelo {

namespace {

// Stands for a standard icon of a style and asks for it the first time anything needs its pictures. It asks a
// style of its own making: the application's may have been replaced by then (a theme change), and the bar that
// holds the icon keeps it.
class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(QString style_key, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : style_key_(std::move(style_key)), which_(which), direction_(direction)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    // Qt 6 dropped the const of this one.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
#else
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
#endif
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override
    {
        return new DeferredStandardIcon(*this);
    }
    QString key() const override
    {
        return QStringLiteral("kelo-deferred-standard-icon");
    }

private:
    const QIcon& icon() const
    {
        if (!icon_) {
            const std::unique_ptr<QStyle> style(QStyleFactory::create(style_key_));
            QStyleOption option;
            option.direction = direction_;
            icon_ = style ? style->standardIcon(which_, &option) : QIcon();
        }
        return *icon_;
    }

    QString style_key_;
    QStyle::StandardPixmap which_;
    Qt::LayoutDirection direction_;
    mutable std::optional<QIcon> icon_;
};

} // namespace

LazyIconStyle::LazyIconStyle(const QString& key) : QProxyStyle(key), key_(key)
{
    // The application's style is known by its base's name ("fusion").
    setObjectName(baseStyle()->objectName());
}

QIcon LazyIconStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option, const QWidget* widget) const
{
    if (standard_icon != SP_ToolBarHorizontalExtensionButton && standard_icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standard_icon, option, widget);
    // The style picks the picture by the layout direction, which is all it needs from the option or the widget.
    const Qt::LayoutDirection direction = option   ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QGuiApplication::layoutDirection();
    return QIcon(new DeferredStandardIcon(key_, standard_icon, direction));
}

void LazyIconStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    // Like the base style, the frame shows only once the keyboard has moved the focus: a click shows where it is.
    const bool keyboard_focus =
        option && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    if (element == PE_FrameFocusRect && option && painter && (option->state & State_KeyboardFocusChange)) {
        draw_focus_frame(*painter, option->rect,
                         focus_colour(option->palette, option->palette.color(QPalette::Window)));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The base style marks a focused button or field by tinting its outline, too faint in a light theme: a frame
    // goes just inside it, over the face, which it reads against.
    if (!painter || !option)
        return;
    if (element == PE_PanelButtonCommand && keyboard_focus)
        draw_focus_frame(*painter, option->rect.adjusted(1, 1, -1, -1),
                         focus_colour(option->palette, option->palette.color(QPalette::Button)));
    else if (element == PE_FrameLineEdit && (option->state & State_HasFocus))
        draw_focus_frame(*painter, option->rect.adjusted(1, 1, -1, -1),
                         focus_colour(option->palette, option->palette.color(QPalette::Base)));
    // A list or table marks only its current item, the same focused or not; its frame shows that it has the focus.
    // The list's contents cover all but the outline it is drawn in, one pixel wide: the focus takes the outline's
    // place in a colour that reads against the outline it replaces (the base style's, the window's darkened).
    else if (element == PE_Frame && keyboard_focus && qobject_cast<const QAbstractItemView*>(widget))
        draw_focus_frame(*painter, option->rect,
                         focus_colour(option->palette, option->palette.color(QPalette::Window).darker(140)));
}

void LazyIconStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (!painter || !option || (control != CC_SpinBox && control != CC_Slider))
        return;
    const State focused = State_HasFocus | State_KeyboardFocusChange;
    if ((option->state & focused) != focused)
        return;
    // A spin box's frame sits over its field; a slider has no face, so its frame reads against the window.
    const QPalette::ColorRole under = control == CC_SpinBox ? QPalette::Base : QPalette::Window;
    draw_focus_frame(*painter, option->rect.adjusted(1, 1, -1, -1),
                     focus_colour(option->palette, option->palette.color(under)));
}

void LazyIconStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    const State focused = State_HasFocus | State_KeyboardFocusChange;
    if (element != CE_TabBarTab || !tab || !painter || (tab->state & focused) != focused) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionTab plain = *tab;
    plain.state.setFlag(State_HasFocus, false);
    QProxyStyle::drawControl(element, &plain, painter, widget);
    // Inside the tab's outline, which the base style draws on its edge.
    draw_focus_frame(*painter, tab->rect.adjusted(1, 1, -1, -1),
                     focus_colour(tab->palette, tab->palette.color(QPalette::Window)));
}

} // namespace kelo
