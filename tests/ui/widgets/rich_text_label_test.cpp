#include "ui/main_window.h"
#include "ui/widgets/rich_text_label.h"

#include <QApplication>
#include <QFont>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QString text;
    int point_size;
    bool bold;
};

class RichTextLabelTest : public testing::TestWithParam<Case> {};

// The label answers its hints from one layout; they must still be exactly the
// ones a QLabel would give, or the window's layout would shift.
TEST_P(RichTextLabelTest, HintsAreThoseOfAQLabelWithTheSameTextAndFont)
{
    const Case& c = GetParam();
    QFont font = QApplication::font();
    font.setPointSize(c.point_size);
    font.setBold(c.bold);

    kelo::RichTextLabel label(c.text);
    label.setFont(font);
    QLabel reference;
    reference.setTextFormat(Qt::RichText);
    reference.setText(c.text);
    reference.setFont(font);

    EXPECT_EQ(label.sizeHint(), reference.sizeHint());
    EXPECT_EQ(label.minimumSizeHint(), reference.minimumSizeHint());
    EXPECT_EQ(label.textFormat(), Qt::RichText);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RichTextLabelTest,
    testing::Values(Case{"Empty", QString(), 10, false}, Case{"OneWord", QStringLiteral("Kelo"), 10, false},
                    Case{"Lines", QStringLiteral("first line<br>a much longer second line<br><br>third"), 9, false},
                    Case{"Link", QStringLiteral("see <a href=\"https://example.org/x\">https://example.org/x</a>"), 14,
                         true},
                    Case{"NoDevices", kelo::no_devices_text(), 10, false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(RichTextLabel, HintsFollowANewTextAndFont)
{
    kelo::RichTextLabel label(QStringLiteral("short"));
    const QSize before = label.sizeHint();

    label.setText(QStringLiteral("a far longer text than before<br>on two lines"));
    const QSize longer = label.sizeHint();
    EXPECT_GT(longer.width(), before.width());
    EXPECT_GT(longer.height(), before.height());

    QFont larger = label.font();
    larger.setPointSize(larger.pointSize() * 2);
    label.setFont(larger);
    EXPECT_GT(label.sizeHint().width(), longer.width());
}

} // namespace
