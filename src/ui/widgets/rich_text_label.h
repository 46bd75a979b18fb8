#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace kelo {

// A paragraph of Qt rich text that does not wrap, drawn as a QLabel draws it, for one layout of one document. A
// QLabel keeps its text in a text control, lays it out six times to answer its size hints and once more to paint,
// which is most of what the empty window's one paragraph costs at start-up. Links follow the pointer as a
// label's do: the hand over them, activation on a release over the link the press was on.
class RichTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit RichTextLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // Always rich text; there for the callers that ask as they would a QLabel.
    Qt::TextFormat textFormat() const { return Qt::RichText; }

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    // Whether an activated link opens in the user's browser; linkActivated is emitted either way.
    bool openExternalLinks() const { return open_external_links_; }
    void setOpenExternalLinks(bool open);

    QSize sizeHint() const override;
    // Without wrapping, the text cannot be narrower than its longest line.
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The link under a point of the widget; empty when there is none.
    QString link_at(const QPoint& pos) const;

signals:
    void linkActivated(const QString& link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Where the document's top left corner is drawn, as QLabel places it: inside the contents, centred
    // vertically when the alignment asks.
    QPointF document_origin() const;
    // Gives the document the alignment and the wrapping it is drawn with.
    void apply_text_option() const;
    // Lays the document out at the width it is drawn with.
    void lay_out_for_paint() const;
    void text_or_font_changed();

    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool open_external_links_ = false;
    // The document is laid out at its natural width to be measured and at the contents' width to be drawn.
    mutable QTextDocument document_;
    // The link colour the document was parsed with: the application palette's when the text was set.
    QColor parsed_link_colour_;
    mutable QSize measured_size_;
    QString pressed_link_;
};

} // namespace kelo
