#pragma once

#include <QLayout>
#include <QList>

namespace kelo {

// Places its items left to right in their size hints and wraps to a new line where the next one would pass the
// right edge, like words of a paragraph. Its height follows its width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Places the items in `rect`, or only measures when `test_only`; returns the height used.
    int doLayout(const QRect& rect, bool test_only) const;

    QList<QLayoutItem*> items_;
};

} // namespace kelo
