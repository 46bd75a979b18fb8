#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

namespace kelo {

// A rich-text label that does not wrap, whose size hints cost one layout of
// its text. QLabel lays a rich text out six times to answer its two size
// hints, which is most of what the empty window's one paragraph costs at
// start-up.
class RichTextLabel : public QLabel {
public:
    explicit RichTextLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Without wrapping, the text cannot be narrower than its longest line.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    // The hint is kept for the text and font it was measured with.
    mutable QString measured_text_;
    mutable QFont measured_font_;
    mutable QSize measured_size_;
};

} // namespace kelo
