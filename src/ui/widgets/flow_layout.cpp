/*
 * Arranges items in lines that wrap at the right edge. One routine, doLayout(), serves both
 * measuring and placing, so the height reported by heightForWidth() is the one setGeometry() then
 * uses for the same width. The layout owns its items until takeAt() hands them out.
 */
#include "ui/widgets/flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kelo {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent)
{
}

FlowLayout::~FlowLayout()
{
    // QLayout leaves deleting the items to its subclasses. takeAt() returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // value() gives null for an index out of range, which is how callers find the end of a layout.
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The height of 0 does no harm, as doLayout() never reads it.
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The largest single item sets the minimum, not their sum, so the layout may shrink to one
    // item per line.
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const int margin = contentsMargins().left();
    return size + QSize(2 * margin, 2 * margin);
}

int FlowLayout::doLayout(const QRect& rect, bool test_only) const
{
    int x = rect.x();
    int y = rect.y();
    int line_height = 0;
    const int right = rect.right();
    for (QLayoutItem* item : items_) {
        const QWidget* widget = item->widget();
        const QStyle* style = widget ? widget->style() : nullptr;
        const int style_x =
            style ? style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal) : 0;
        const int style_y =
            style ? style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical) : 0;
        // Either may answer -1 for "no opinion"; that must not make buttons overlap.
        const int step_x = std::max(spacing(), 0) + std::max(style_x, 0);
        const int step_y = std::max(spacing(), 0) + std::max(style_y, 0);
        const QSize hint = item->sizeHint();
        int next_x = x + hint.width() + step_x;
        // The gap after the item does not count against the edge. The first item of a line never
        // wraps, so one wider than the area cannot cause an empty line. With right at 99, steps of
        // 5 and three items of 40 by 20, the third would end at 130 and moves to y 25, for a total
        // height of 45.
        if (next_x - step_x > right && line_height > 0) {
            x = rect.x();
            y += line_height + step_y;
            next_x = x + hint.width() + step_x;
            line_height = 0;
        }
        if (!test_only)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = next_x;
        line_height = std::max(line_height, hint.height());
    }
    // The last line is added here, as y only moves on when a line wraps; without items the result
    // is 0.
    return y + line_height - rect.y();
}

} // namespace kelo
