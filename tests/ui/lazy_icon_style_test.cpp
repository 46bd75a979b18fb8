/*
 * Checks that LazyIconStyle hands out the same icons as the style it is built on, here Fusion.
 * Each picture test creates a plain Fusion style next to the lazy one and compares both icons as
 * rendered 16 by 16 images. Covered are both layout directions, the icon a menu bar fetches for
 * itself, and an icon that is first drawn after its style is gone.
 */
#include "ui/lazy_icon_style.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include <memory>

namespace {

using kelo::LazyIconStyle;

// Brings both sides to one pixel format, because QImage's comparison also looks at the format and
// not just at the pixels.
QImage picture(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

struct IconCase {
    const char* name;
    QStyle::StandardPixmap which;
    Qt::LayoutDirection direction;
};

class LazyIconStyleTest : public testing::TestWithParam<IconCase> {};

// Read late or not, every icon is the base style's own picture, for either layout direction.
TEST_P(LazyIconStyleTest, ShowsTheBaseStylesPicture)
{
    const IconCase& c = GetParam();
    LazyIconStyle style(QStringLiteral("Fusion"));
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption option;
    option.direction = c.direction;

    const QIcon lazy = style.standardIcon(c.which, &option);
    const QIcon real = fusion->standardIcon(c.which, &option);

    // Two null icons would render to equal empty images, so without this check the comparison
    // below could pass on nothing.
    ASSERT_FALSE(real.isNull());
    EXPECT_FALSE(lazy.isNull());
    EXPECT_EQ(lazy.actualSize(QSize(16, 16)), real.actualSize(QSize(16, 16)));
    EXPECT_EQ(picture(lazy), picture(real));
}

INSTANTIATE_TEST_SUITE_P(
    Icons, LazyIconStyleTest,
    testing::Values(IconCase{"HorizontalExtension", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
                    IconCase{"HorizontalExtensionRightToLeft", QStyle::SP_ToolBarHorizontalExtensionButton,
                             Qt::RightToLeft},
                    IconCase{"VerticalExtension", QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
                    IconCase{"OtherIconsAsTheyAre", QStyle::SP_ArrowUp, Qt::LeftToRight}),
    [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

TEST(LazyIconStyle, IsKnownByItsBaseStylesName)
{
    LazyIconStyle style(QStringLiteral("Fusion"));
    // Qt's style factory names its styles in lower case, and code that asks for the name must get
    // the same answer from the wrapper.
    EXPECT_EQ(style.objectName(), QStringLiteral("fusion"));
}

TEST(LazyIconStyle, AMenuBarsExtensionButtonGetsThePicture)
{
    LazyIconStyle style(QStringLiteral("Fusion"));
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QMenuBar bar;
    // setStyle does not take ownership. style is declared before bar, so it is destroyed after the
    // bar that uses it.
    bar.setStyle(&style);
    auto* extension = bar.findChild<QToolButton*>();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(picture(extension->icon()), picture(fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)));
}

// A bar keeps its icon when the theme replaces the application's style; the picture must still come.
TEST(LazyIconStyle, AnIconOutlivesItsStyle)
{
    auto style = std::make_unique<LazyIconStyle>(QStringLiteral("Fusion"));
    const QIcon icon = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    // No pixmap has been requested so far, so the first rendering happens with the style already
    // destroyed.
    style.reset();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_FALSE(icon.pixmap(QSize(16, 16)).isNull());
    EXPECT_EQ(picture(icon), picture(fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)));
}

} // namespace
