#include "ui/themes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>
#include <QStyle>

namespace {

using kelo::Theme;

// Themes change the whole application; every test leaves it as it found it.
class ThemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        palette_ = QApplication::palette();
        // Saved by name, not by pointer: QApplication owns its style and deletes the old one when
        // another is set, so a kept pointer would dangle.
        style_ = QApplication::style()->objectName();
        name_ = Theme::get_theme();
    }
    void TearDown() override
    {
        // Palette and style are put back by hand because set_theme does not do it for a name like
        // "System", which is remembered but leaves the current colours in place.
        QApplication::setPalette(palette_);
        QApplication::setStyle(style_);
        Theme::set_theme(name_);
    }

private:
    QPalette palette_;
    QString style_;
    QString name_;
};

TEST_F(ThemeTest, SevenThemesInMenuOrder)
{
    EXPECT_EQ(Theme::names(), (QStringList{"Light", "Dark", "Arc", "Nord", "Rosquel", "Dracula", "Bliss"}));
}

// The palette roles a theme sets, in every colour group.
const QPalette::ColorRole ROLES[] = {
    QPalette::Window,
    QPalette::WindowText,
    QPalette::Base,
    QPalette::AlternateBase,
    QPalette::ToolTipBase,
    QPalette::ToolTipText,
    QPalette::Text,
    QPalette::Button,
    QPalette::ButtonText,
    QPalette::BrightText,
    QPalette::Link,
    QPalette::Highlight,
    QPalette::HighlightedText,
    QPalette::Light,
    QPalette::PlaceholderText,
};

TEST_F(ThemeTest, ABuiltInThemeAppliesItsOwnPaletteWithFusion)
{
    for (const QString& name : Theme::names()) {
        SCOPED_TRACE(name.toStdString());
        Theme::set_theme(name);
        EXPECT_EQ(QApplication::style()->objectName(), QStringLiteral("fusion"));
        const QPalette applied = QApplication::palette();
        const QPalette theme = Theme::palette(name);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const QPalette::ColorRole role : ROLES)
                EXPECT_EQ(applied.color(group, role), theme.color(group, role)) << group << " " << role;
    }
    Theme::set_theme(QStringLiteral("Dark"));
    EXPECT_EQ(Theme::mask_light_factor(), 150);
}

// Choosing another theme changes what the window looks like, and whichever is chosen its text can be read.
TEST_F(ThemeTest, EveryThemeLooksItsOwnAndItsTextIsReadable)
{
    // The style's own palette, not the application's: an earlier test may have left a theme applied.
    const QPalette platform = QApplication::style()->standardPalette();
    QSet<QRgb> windows;
    QSet<QRgb> links;
    for (const QString& name : Theme::names()) {
        SCOPED_TRACE(name.toStdString());
        const QPalette p = Theme::palette(name);
        windows.insert(p.color(QPalette::Window).rgba());
        links.insert(p.color(QPalette::Link).rgba());
        EXPECT_NE(p.color(QPalette::Window), platform.color(QPalette::Window));
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_GE(Theme::contrast(p.color(group, QPalette::Text), p.color(group, QPalette::Base)), 4.5);
            EXPECT_GE(Theme::contrast(p.color(group, QPalette::WindowText), p.color(group, QPalette::Window)), 4.5);
            EXPECT_GE(Theme::contrast(p.color(group, QPalette::ButtonText), p.color(group, QPalette::Button)), 4.5);
            // Labels a keyboard language gives are drawn in the link colour.
            EXPECT_GE(Theme::contrast(p.color(group, QPalette::Link), p.color(group, QPalette::Window)), 4.5);
        }
    }
    EXPECT_EQ(windows.size(), Theme::names().size());
    EXPECT_EQ(links.size(), Theme::names().size());

    // The entries a theme gives one group win in that group only: Dark greys out what is disabled.
    const QPalette dark = Theme::palette(QStringLiteral("Dark"));
    EXPECT_NE(dark.color(QPalette::Disabled, QPalette::ButtonText), dark.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(dark.color(QPalette::Inactive, QPalette::ButtonText), dark.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_LT(
        Theme::contrast(dark.color(QPalette::Disabled, QPalette::Text), dark.color(QPalette::Disabled, QPalette::Base)),
        Theme::contrast(dark.color(QPalette::Active, QPalette::Text), dark.color(QPalette::Active, QPalette::Base)));
}

TEST_F(ThemeTest, ContrastIsTheWcagRatio)
{
    EXPECT_DOUBLE_EQ(Theme::contrast(QColor("#000000"), QColor("#ffffff")), 21);
    EXPECT_DOUBLE_EQ(Theme::contrast(QColor("#ffffff"), QColor("#000000")), 21);
    EXPECT_DOUBLE_EQ(Theme::contrast(QColor("#808080"), QColor("#808080")), 1);
    EXPECT_NEAR(Theme::contrast(QColor("#767676"), QColor("#ffffff")), 4.54, 0.01) << "the lightest grey for text";
}

// Placeholder text (a search field's hint) is drawn with its own palette role; a theme that leaves it alone shows
// the light default on its dark fields.
TEST_F(ThemeTest, PlaceholderTextIsReadableButFainterThanText)
{
    for (const QString& name : Theme::names()) {
        const QPalette p = Theme::palette(name);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            SCOPED_TRACE(name.toStdString() + (group == QPalette::Active ? " active" : " inactive"));
            const QColor base = p.color(group, QPalette::Base);
            const QColor placeholder = p.color(group, QPalette::PlaceholderText);
            EXPECT_EQ(placeholder.alpha(), 255);
            EXPECT_GE(Theme::contrast(placeholder, base), 4.5);
            EXPECT_LT(Theme::contrast(placeholder, base), Theme::contrast(p.color(group, QPalette::Text), base));
        }
    }
}

TEST_F(ThemeTest, MaskFactorIsFaintOnlyForLight)
{
    // Light goes first so that 103 is in force when the loop starts and Dark has to raise it to
    // 150.
    Theme::set_theme(QStringLiteral("Light"));
    EXPECT_EQ(Theme::mask_light_factor(), 103);
    for (const char* name : {"Dark", "Nord", "System", "Solarized"}) {
        Theme::set_theme(QString::fromLatin1(name));
        EXPECT_EQ(Theme::mask_light_factor(), 150) << name;
    }
}

TEST_F(ThemeTest, SystemAndUnknownNamesAreKeptButApplyNothing)
{
    // Nord supplies a known colour to be left alone: after "Solarized" is set, get_theme returns
    // that name while the window colour is still Nord's.
    Theme::set_theme(QStringLiteral("Nord"));
    const QColor nord = QApplication::palette().color(QPalette::Window);
    for (const char* name : {"System", "Solarized"}) {
        Theme::set_theme(QString::fromLatin1(name));
        EXPECT_EQ(Theme::get_theme(), QString::fromLatin1(name));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), nord) << "kept until the next start";
    }
}

} // namespace
