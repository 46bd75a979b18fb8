#include "ui/widgets/rich_text_label.h"

#include <QTextDocument>
#include <QtMath>

namespace kelo {

RichTextLabel::RichTextLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(false);
}

QSize RichTextLabel::sizeHint() const
{
    // An empty label is sized from its font, not from a document.
    if (text().isEmpty())
        return QLabel::sizeHint();
    if (measured_size_.isValid() && measured_text_ == text() && measured_font_ == font())
        return measured_size_;

    // Measured as QLabel measures it: the document without margins, at its
    // natural width, plus the label's own margins.
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    document.setHtml(text());
    const QSizeF natural = document.size();
    const int margin = 2 * this->margin();
    const QMargins contents = contentsMargins();
    measured_size_ = QSize(qCeil(natural.width()) + margin + contents.left() + contents.right(),
                           qCeil(natural.height()) + margin + contents.top() + contents.bottom());
    measured_text_ = text();
    measured_font_ = font();
    return measured_size_;
}

} // namespace kelo
