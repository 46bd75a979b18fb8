#include "ui/make_scrollable.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A page that paints itself in one colour of its own, not through its palette (which its children would inherit).
class PaintedPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x12, 0x9a, 0x34)); }
};

} // namespace

TEST(MakeScrollable, WrapsTheLayoutInATransparentFramelessArea)
{
    auto* layout = new QVBoxLayout();
    auto* label = new QLabel(QStringLiteral("inside"));
    layout->addWidget(label);
    layout->addStretch(1);

    std::unique_ptr<QScrollArea> area(kelo::make_scrollable(layout));

    ASSERT_NE(area->widget(), nullptr);
    EXPECT_EQ(area->widget()->objectName(), QStringLiteral("w"));
    EXPECT_EQ(area->widget()->layout(), layout);
    EXPECT_EQ(label->parentWidget(), area->widget());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(area->widgetResizable());

    // The page under the area shows through where its contents leave room, at the edge too.
    PaintedPage page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area.release());
    page.resize(200, 200);
    const QImage image = page.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 190), QColor(0x12, 0x9a, 0x34));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x12, 0x9a, 0x34));
}
