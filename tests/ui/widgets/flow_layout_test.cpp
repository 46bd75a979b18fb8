/*
 * Checks the wrapping arithmetic and size hints of FlowLayout and the font-based size of
 * SquareButton. The flow tests fill a layout with blocks of known size hints, then compare the
 * reported height and the placed geometry with sums built from those hints, the spacing and the
 * style's gap. The host is not shown, so the geometry comes from direct calls on the layout.
 */
#include "ui/widgets/flow_layout.h"

#include "ui/widgets/size_unit.h"
#include "ui/widgets/square_button.h"

#include <gtest/gtest.h>

#include <QStyle>
#include <QWidget>

#include <cmath>

namespace kelo {
namespace {

// A widget of a fixed size hint.
class Block : public QWidget {
public:
    explicit Block(QSize hint) : hint_(hint) {}
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return hint_; }

private:
    QSize hint_;
};

struct FlowCase {
    int width;
    int lines;
};

TEST(FlowLayoutTest, WrapsWhereTheNextItemWouldPassTheRightEdge)
{
    QWidget host;
    auto* flow = new FlowLayout(&host);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(10);
    for (int i = 0; i < 5; ++i)
        flow->addWidget(new Block(QSize(40, 30)));
    // The horizontal step is the spacing plus what the style puts between two push buttons.
    const int style_gap =
        std::max(0, host.style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal));
    const int vertical_gap =
        std::max(0, host.style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical));
    // With no style gap a step is 50, so items on one line start at 0, 50, 100, 150 and 200.
    const int step = 40 + 10 + style_gap;

    // The right edge is the last pixel inside the rectangle (left + width - 1).
    const int one_line = 5 * step - 10 - style_gap + 1;
    // With no style gap one_line is 5 * 50 - 10 + 1 = 241. The five items cover 240 pixels, yet a
    // width of 240 already wraps, because its last pixel is 239. A width of 100 holds two items
    // per line, hence 3 lines. A width of 10 is narrower than a block, so each item gets a line of
    // its own.
    for (const FlowCase& c :
         {FlowCase{one_line, 1}, FlowCase{one_line - 1, 2}, FlowCase{2 * step, 3}, FlowCase{10, 5}}) {
        EXPECT_EQ(flow->heightForWidth(c.width), c.lines * 30 + (c.lines - 1) * (10 + vertical_gap))
            << "width " << c.width;
    }

    // Placing follows the same rule: the third item of a two-per-line width starts the second line.
    flow->setGeometry(QRect(0, 0, 2 * step, 200));
    EXPECT_EQ(flow->itemAt(1)->geometry().topLeft(), QPoint(step, 0));
    EXPECT_EQ(flow->itemAt(2)->geometry().topLeft(), QPoint(0, 30 + 10 + vertical_gap));
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->expandingDirections(), Qt::Orientations());
}

TEST(FlowLayoutTest, AsksForItsLargestItemPlusMargins)
{
    QWidget host;
    auto* flow = new FlowLayout(&host);
    flow->setContentsMargins(3, 3, 3, 3);
    flow->addWidget(new Block(QSize(40, 30)));
    flow->addWidget(new Block(QSize(20, 50)));
    // The hint takes the largest width and the largest height separately, here from different
    // blocks: 40 + 2 * 3 = 46 and 50 + 2 * 3 = 56.
    EXPECT_EQ(flow->sizeHint(), QSize(46, 56));
    EXPECT_EQ(flow->minimumSize(), flow->sizeHint());
    EXPECT_EQ(FlowLayout().heightForWidth(100), 0) << "an empty flow takes no room";
}

TEST(SquareButtonTest, SideIsTheLineHeightTimesItsRelativeSize)
{
    SquareButton button;
    const double line = size_unit(button);
    EXPECT_EQ(button.sizeHint(),
              QSize(static_cast<int>(std::lround(line * 1.2)), static_cast<int>(std::lround(line * 1.2))));
    button.setRelSize(3);
    EXPECT_EQ(button.scale(), 3);
    EXPECT_EQ(button.sizeHint(),
              QSize(static_cast<int>(std::lround(3 * line)), static_cast<int>(std::lround(3 * line))));
    QFont twelve_pixels;
    twelve_pixels.setPixelSize(12);
    button.setFont(twelve_pixels);
    // The relative size 3 set above survives the font change: 12 * 1.25 = 15 pixels per line,
    // times 3 is 45.
    EXPECT_EQ(button.sizeHint(), QSize(45, 45)) << "a 12 pixel font's line is 15 pixels whatever the font engine says";
}

} // namespace
} // namespace kelo
