#include "ui/themes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

namespace {

using kelo::Theme;

// Themes change the whole application; every test leaves it as it found it.
class ThemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        palette_ = QApplication::palette();
        style_ = QApplication::style()->objectName();
        name_ = Theme::get_theme();
    }
    void TearDown() override
    {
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

TEST_F(ThemeTest, DarkAppliesItsPaletteWithFusion)
{
    Theme::set_theme(QStringLiteral("Dark"));
    const QPalette p = QApplication::palette();
    EXPECT_EQ(QApplication::style()->objectName(), QStringLiteral("fusion"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor("#353535"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor("#232323"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor("#bababa"));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Link), QColor("#f7a948"));
    // The group-specific entries win in their group only.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), QColor("#808080"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::ButtonText), QColor("#ffffff"));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Light), QColor("#353535"));
    EXPECT_EQ(Theme::mask_light_factor(), 150);
}

TEST_F(ThemeTest, EveryThemeSetsEveryRoleItNames)
{
    // One spot check per theme: Window, Link and the disabled text, which differ between all seven.
    struct Row {
        const char* name;
        const char* window;
        const char* link;
        const char* disabled_text;
    };
    const Row rows[] = {
        {"Light", "#efebe7", "#0000ff", "#bebebe"},   {"Dark", "#353535", "#f7a948", "#808080"},
        {"Arc", "#353945", "#89b1e0", "#d3dae3"},     {"Nord", "#2e3440", "#88c0d0", "#eceff4"},
        {"Rosquel", "#181818", "#fabcad", "#d9d9d9"}, {"Dracula", "#282a36", "#8be9fd", "#f8f8f2"},
        {"Bliss", "#343434", "#f5d1c8", "#cbc8c9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPalette p = Theme::palette(QString::fromLatin1(row.name));
        EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(row.window));
        EXPECT_EQ(p.color(QPalette::Active, QPalette::Link), QColor(row.link));
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(row.disabled_text));
    }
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
    Theme::set_theme(QStringLiteral("Light"));
    EXPECT_EQ(Theme::mask_light_factor(), 103);
    for (const char* name : {"Dark", "Nord", "System", "Solarized"}) {
        Theme::set_theme(QString::fromLatin1(name));
        EXPECT_EQ(Theme::mask_light_factor(), 150) << name;
    }
}

TEST_F(ThemeTest, SystemAndUnknownNamesAreKeptButApplyNothing)
{
    Theme::set_theme(QStringLiteral("Nord"));
    const QColor nord = QApplication::palette().color(QPalette::Window);
    for (const char* name : {"System", "Solarized"}) {
        Theme::set_theme(QString::fromLatin1(name));
        EXPECT_EQ(Theme::get_theme(), QString::fromLatin1(name));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), nord) << "kept until the next start";
    }
}

} // namespace
