/*
 * Checks what make_scrollable builds around a layout: a scroll area whose inner widget takes over
 * the layout and its contents, with style sheets that leave both backgrounds transparent.
 */
#include "ui/make_scrollable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

TEST(MakeScrollable, WrapsTheLayoutInATransparentFramelessArea)
{
    auto* layout = new QVBoxLayout();
    auto* label = new QLabel(QStringLiteral("inside"));
    layout->addWidget(label);

    std::unique_ptr<QScrollArea> area(kelo::make_scrollable(layout));

    ASSERT_NE(area->widget(), nullptr);
    // The inner widget's style sheet selects by "#w", so it applies only while the object name is
    // exactly that.
    EXPECT_EQ(area->widget()->objectName(), QStringLiteral("w"));
    EXPECT_EQ(area->widget()->layout(), layout);
    EXPECT_EQ(label->parentWidget(), area->widget());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->styleSheet(), QStringLiteral("QScrollArea { background-color:transparent; }"));
    EXPECT_EQ(area->widget()->styleSheet(), QStringLiteral("#w { background-color:transparent; }"));
}
