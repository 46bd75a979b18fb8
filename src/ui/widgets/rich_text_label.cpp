#include "ui/widgets/rich_text_label.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTextOption>
#include <QUrl>
#include <QtMath>

namespace kelo {

RichTextLabel::RichTextLabel(const QString& text, QWidget* parent) : QWidget(parent)
{
    // As QLabel's own document: no margin around the text, and the widget's font.
    document_.setDocumentMargin(0);
    document_.setUndoRedoEnabled(false);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

void RichTextLabel::setText(const QString& text)
{
    // The window sets its help again on every device refresh, mostly to what it already shows; laying the same
    // text out again would cost as much as the first time.
    if (text == text_)
        return;
    text_ = text;
    text_or_font_changed();
}

void RichTextLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    // Before the first measure, as the window sets it, this costs nothing; at the first paint it would lay the
    // whole text out once more.
    apply_text_option();
    update();
}

void RichTextLabel::setOpenExternalLinks(bool open)
{
    open_external_links_ = open;
}

void RichTextLabel::text_or_font_changed()
{
    document_.setDefaultFont(font());
    apply_text_option();
    parsed_link_colour_ = QGuiApplication::palette().color(QPalette::Link);
    document_.setHtml(text_);
    measured_size_ = QSize();
    // Screen readers read the words, not the markup.
    setAccessibleName(document_.toPlainText());
    updateGeometry();
    update();
}

void RichTextLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    // Links take their colour from the palette when the text is parsed, not when it is drawn: a theme picked
    // later would leave them in the old theme's colour.
    case QEvent::PaletteChange:
        text_or_font_changed();
        break;
    case QEvent::ContentsRectChange:
        // The hints include the margins.
        measured_size_ = QSize();
        updateGeometry();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

QSize RichTextLabel::sizeHint() const
{
    if (measured_size_.isValid())
        return measured_size_;
    const QMargins contents = contentsMargins();
    if (text_.isEmpty()) {
        // QLabel sizes an empty label from its font, not from a document; so does this one.
        QLabel empty;
        empty.setFont(font());
        empty.setContentsMargins(contents);
        measured_size_ = empty.sizeHint();
        return measured_size_;
    }
    document_.setTextWidth(-1);
    const QSizeF natural = document_.size();
    // Rounded up so that the text is never short of room: a natural width of 120.3 with margins of
    // 4 on both sides gives 121 + 8 = 129.
    measured_size_ = QSize(qCeil(natural.width()) + contents.left() + contents.right(),
                           qCeil(natural.height()) + contents.top() + contents.bottom());
    return measured_size_;
}

void RichTextLabel::apply_text_option() const
{
    QTextOption option = document_.defaultTextOption();
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment_) & Qt::AlignHorizontal_Mask;
    if (option.alignment() != horizontal || option.wrapMode() != QTextOption::ManualWrap) {
        option.setAlignment(horizontal);
        option.setWrapMode(QTextOption::ManualWrap);
        document_.setDefaultTextOption(option);
    }
}

void RichTextLabel::lay_out_for_paint() const
{
    apply_text_option();
    document_.setTextWidth(contentsRect().width());
}

QPointF RichTextLabel::document_origin() const
{
    const QRect contents = contentsRect();
    // The height depends on the current layout, so lay_out_for_paint has to run before this
    // method.
    const qreal height = document_.size().height();
    qreal y = 0;
    // In contents 100 high, a text of 40 starts at 30; one of 120 starts at 0 and not at -10, so
    // its first lines stay visible.
    if (alignment_ & Qt::AlignVCenter)
        y = qMax((contents.height() - height) / 2, qreal(0));
    else if (alignment_ & Qt::AlignBottom)
        y = qMax(contents.height() - height, qreal(0));
    return QPointF(contents.x(), contents.y() + y);
}

void RichTextLabel::paintEvent(QPaintEvent*)
{
    // Not every Qt tells a widget that the application palette changed (Qt 6 does not, for one that never had its
    // own): the link colour is checked where it is used.
    if (QGuiApplication::palette().color(QPalette::Link) != parsed_link_colour_) {
        parsed_link_colour_ = QGuiApplication::palette().color(QPalette::Link);
        document_.setHtml(text_);
        measured_size_ = QSize();
    }
    lay_out_for_paint();
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));

    QPainter painter(this);
    const QPointF origin = document_origin();
    const QRect contents = contentsRect();
    painter.translate(origin);
    painter.setClipRect(QRectF(0, 0, contents.width(), contents.height() - (origin.y() - contents.y())));
    document_.documentLayout()->draw(&painter, context);
}

QString RichTextLabel::link_at(const QPoint& pos) const
{
    if (text_.isEmpty())
        return QString();
    // Needed before the lookup, as sizeHint may have left the document at its natural width.
    lay_out_for_paint();
    return document_.documentLayout()->anchorAt(QPointF(pos) - document_origin());
}

void RichTextLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (link_at(event->pos()).isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void RichTextLabel::mousePressEvent(QMouseEvent* event)
{
    // A press with another button clears the link, so a later release cannot activate an old one.
    pressed_link_ = event->button() == Qt::LeftButton ? link_at(event->pos()) : QString();
    QWidget::mousePressEvent(event);
}

void RichTextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before anything is emitted, so one press activates a link at most once.
    const QString pressed = std::exchange(pressed_link_, QString());
    if (event->button() != Qt::LeftButton || pressed.isEmpty() || link_at(event->pos()) != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    emit linkActivated(pressed);
    if (open_external_links_)
        QDesktopServices::openUrl(QUrl(pressed));
}

void RichTextLabel::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

} // namespace kelo
