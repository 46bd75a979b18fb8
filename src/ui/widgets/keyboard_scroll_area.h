#pragma once

#include <QScrollArea>

namespace kelo {

class KeyboardWidget;

// Holds a keyboard drawing so that the window never has to be larger than the screen: an ordinary keyboard is
// shown whole, without scroll bars, while one larger than the screen (a huge board at a large scale, a broken
// definition) scrolls instead of pushing the rest of the window out of reach.
class KeyboardScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit KeyboardScrollArea(KeyboardWidget* keyboard, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QSize bounded(QSize size) const;
};

} // namespace kelo
