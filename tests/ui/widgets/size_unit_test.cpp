#include "ui/widgets/size_unit.h"

#include <gtest/gtest.h>

#include <QFont>

namespace kelo {
namespace {

struct UnitCase {
    const char* name;
    double point_size; // 0: the font is sized in pixels
    int pixel_size;
    int dpi;
    double unit;
};

class SizeUnitTest : public testing::TestWithParam<UnitCase> {};

TEST_P(SizeUnitTest, IsTheFontsNominalLineHeight)
{
    const UnitCase& c = GetParam();
    QFont font(QStringLiteral("DejaVu Sans"));
    if (c.point_size > 0)
        font.setPointSizeF(c.point_size);
    else
        font.setPixelSize(c.pixel_size);
    EXPECT_DOUBLE_EQ(size_unit(font, c.dpi), c.unit);
}

// The desktop default (9 pt at 96 dpi) measures 15 pixels: what Qt 5's font
// engine said for it, and what Qt 6 now gets too though its engine says 14.
INSTANTIATE_TEST_SUITE_P(Cases, SizeUnitTest,
                         testing::Values(UnitCase{"NinePointsAt96Dpi", 9, 0, 96, 15},
                                         UnitCase{"NinePointsAtTwiceTheDpi", 9, 0, 192, 30},
                                         UnitCase{"TwelvePointsAt96Dpi", 12, 0, 96, 20},
                                         UnitCase{"SixteenPixelsWhateverTheDpi", 0, 16, 144, 20}),
                         [](const testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelo
