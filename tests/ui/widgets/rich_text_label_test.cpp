#include "ui/main_window.h"
#include "ui/support/paint_counter.h"
#include "ui/support/url_catcher.h"
#include "ui/widgets/rich_text_label.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// One text and font to compare hints for. The name becomes part of the test's name, so it must be
// unique in the list and made of letters and digits.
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

    // The alignment is set before the label is first measured, as the window sets it.
    for (const Qt::Alignment alignment : {Qt::AlignLeft | Qt::AlignVCenter, Qt::Alignment(Qt::AlignCenter)}) {
        kelo::RichTextLabel label(c.text);
        label.setAlignment(alignment);
        label.setFont(font);
        QLabel reference;
        reference.setTextFormat(Qt::RichText);
        reference.setText(c.text);
        reference.setAlignment(alignment);
        reference.setFont(font);

        EXPECT_EQ(label.sizeHint(), reference.sizeHint()) << alignment;
        EXPECT_EQ(label.minimumSizeHint(), reference.minimumSizeHint()) << alignment;
        EXPECT_EQ(label.textFormat(), Qt::RichText);
    }
}

// The texts cover an empty label, one word, several lines with a blank one among them, a bold link
// and the text the main window itself shows.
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

    // The hint has been asked for once already, so a layout kept from the old text would give the
    // old size here. The font change below tests the same.
    label.setText(QStringLiteral("a far longer text than before<br>on two lines"));
    const QSize longer = label.sizeHint();
    EXPECT_GT(longer.width(), before.width());
    EXPECT_GT(longer.height(), before.height());

    QFont larger = label.font();
    larger.setPointSize(larger.pointSize() * 2);
    label.setFont(larger);
    const QSize large = label.sizeHint();
    EXPECT_GT(large.width(), longer.width());

    // Margins add to the hint: left 3 and right 5 make 8 in width, top 4 and bottom 6 make 10 in
    // height.
    label.setContentsMargins(3, 4, 5, 6);
    EXPECT_EQ(label.sizeHint(), large + QSize(8, 10));
}

// The window gives its help text again on every refresh of the device list, mostly unchanged: that costs no new
// layout and no paint.
TEST(RichTextLabel, TheTextItAlreadyShowsIsNotLaidOutOrPaintedAgain)
{
    const QString text = QStringLiteral("No devices.<br><a href=\"https://example.org\">help</a>");
    kelo::RichTextLabel label(text);
    label.resize(300, 80);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    kelo::test::let_the_window_settle();
    kelo::test::PaintCounter painted(&label);

    label.setText(QString(text));
    kelo::test::let_the_window_settle();
    EXPECT_EQ(painted.paints, 0);
    EXPECT_EQ(label.text(), text);

    label.setText(QStringLiteral("Two devices."));
    kelo::test::let_the_window_settle();
    EXPECT_EQ(painted.paints, 1);
    EXPECT_EQ(label.accessibleName(), "Two devices.");
}

struct PaintCase {
    const char* name;
    QString text;
    Qt::Alignment alignment;
};

class RichTextLabelPaintTest : public testing::TestWithParam<PaintCase> {};

// Drawn from its one layout, the label must look exactly as a QLabel with the same text, wherever the alignment
// puts the text in a label larger than the text.
TEST_P(RichTextLabelPaintTest, LooksExactlyLikeAQLabel)
{
    const PaintCase& c = GetParam();
    kelo::RichTextLabel label(c.text);
    label.setAlignment(c.alignment);
    QLabel reference;
    reference.setTextFormat(Qt::RichText);
    reference.setText(c.text);
    reference.setAlignment(c.alignment);
    // The spare 60 by 40 pixels give the alignment room to move the text; at the bare hint size a
    // wrong alignment could go unnoticed.
    const QSize size = reference.sizeHint() + QSize(60, 40);
    label.resize(size);
    reference.resize(size);

    // grab() renders a widget that was never shown, so no window is needed. The images are
    // compared pixel by pixel, with no tolerance.
    const QImage drawn = label.grab().toImage();
    const QImage expected = reference.grab().toImage();
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, RichTextLabelPaintTest,
    testing::Values(
        PaintCase{"Centred", kelo::no_devices_text(), Qt::AlignCenter},
        PaintCase{"TopLeft", QStringLiteral("first line<br>a much longer second line"), Qt::AlignLeft | Qt::AlignTop},
        PaintCase{"BottomRight", QStringLiteral("see <a href=\"https://example.org/x\">the page</a><br>now"),
                  Qt::AlignRight | Qt::AlignBottom}),
    [](const testing::TestParamInfo<PaintCase>& info) { return info.param.name; });

// Receives the addresses the label asks the desktop to open.
class RichTextLabelLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setOpenExternalLinks(true);
        label.resize(label.sizeHint() + QSize(20, 20));
        // A point over the link, found the way the pointer would: along the text's one line.
        for (int x = 0; x < label.width() && link.isNull(); ++x)
            if (!label.link_at(QPoint(x, label.sizeHint().height() / 2)).isEmpty())
                link = QPoint(x + 2, label.sizeHint().height() / 2);
    }

    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt tells the button that caused an event from those held down: a press counts its own
        // button as held, a release no longer does, and a move here has neither.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, at, label.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        // sendEvent delivers at once, so the effect can be checked on the next line without an
        // event loop.
        QApplication::sendEvent(&label, &event);
    }

    kelo::test::UrlCatcher catcher;
    kelo::RichTextLabel label{QStringLiteral("see <a href=\"https://example.org/x\">the page</a>")};
    // Stays null when the search in SetUp finds no link, so the tests assert it first. It lies two
    // pixels past the first hit, clear of the link's edge.
    QPoint link;
};

TEST_F(RichTextLabelLinkTest, TheLinkTakesTheHandAndOpensOnAClick)
{
    ASSERT_FALSE(link.isNull());
    // One pixel from the left is over the word "see", in front of the link.
    EXPECT_EQ(label.link_at(QPoint(1, link.y())), QString());

    send(QEvent::MouseMove, link);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    send(QEvent::MouseMove, QPoint(1, link.y()));
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);

    QSignalSpy activated(&label, &kelo::RichTextLabel::linkActivated);
    send(QEvent::MouseButtonPress, link);
    send(QEvent::MouseButtonRelease, link);
    // An assertion rather than an expectation, because the next line reads the first recorded
    // signal.
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toString(), QStringLiteral("https://example.org/x"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});
}

TEST_F(RichTextLabelLinkTest, OnlyALeftClickThatStaysOnTheLinkOpensIt)
{
    ASSERT_FALSE(link.isNull());
    QSignalSpy activated(&label, &kelo::RichTextLabel::linkActivated);
    // Pressed on the link, let go beside it.
    send(QEvent::MouseButtonPress, link);
    // The release is beside the link, so the press alone must not count as a click.
    send(QEvent::MouseButtonRelease, QPoint(1, link.y()));
    // Pressed beside it, let go on it.
    send(QEvent::MouseButtonPress, QPoint(1, link.y()));
    send(QEvent::MouseButtonRelease, link);
    // The right button.
    send(QEvent::MouseButtonPress, link, Qt::RightButton);
    send(QEvent::MouseButtonRelease, link, Qt::RightButton);
    // One spy and one catcher cover the three attempts above; a signal from any of them would show
    // here.
    EXPECT_EQ(activated.count(), 0);
    EXPECT_TRUE(catcher.opened.isEmpty());

    // Without external opening the link is only reported.
    label.setOpenExternalLinks(false);
    // A full click again, now the first to be reported: the signal count goes from 0 to 1 while
    // the catcher stays empty.
    send(QEvent::MouseButtonPress, link);
    send(QEvent::MouseButtonRelease, link);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_TRUE(catcher.opened.isEmpty());
}

TEST(RichTextLabel, ScreenReadersGetTheWordsWithoutTheMarkup)
{
    kelo::RichTextLabel label(QStringLiteral("first<br>see <a href=\"https://example.org/x\">the page</a>"));
    // The line break becomes a newline and the link leaves just its own words, without the
    // address.
    EXPECT_EQ(label.accessibleName(), QStringLiteral("first\nsee the page"));
}

} // namespace

namespace {

// Whether any pixel of the picture is `colour`.
bool shows(const QImage& picture, const QColor& colour)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

// A theme picked while the label is on screen recolours its link, as it does the rest of the window.
TEST(RichTextLabel, TheLinkTakesTheColourOfAPaletteChangedLater)
{
    const QPalette saved = QApplication::palette();
    QPalette first = saved;
    first.setColor(QPalette::Link, QColor(0xff, 0x00, 0x00));
    QApplication::setPalette(first);
    kelo::RichTextLabel label(QStringLiteral("see <a href=\"https://example.org/x\">the page</a>"));
    label.resize(label.sizeHint());
    EXPECT_TRUE(shows(label.grab().toImage(), QColor(0xff, 0x00, 0x00)));

    QPalette second = saved;
    second.setColor(QPalette::Link, QColor(0x00, 0xc0, 0x00));
    QApplication::setPalette(second);
    const QImage after = label.grab().toImage();
    QApplication::setPalette(saved);
    EXPECT_TRUE(shows(after, QColor(0x00, 0xc0, 0x00)));
    EXPECT_FALSE(shows(after, QColor(0xff, 0x00, 0x00)));
}
