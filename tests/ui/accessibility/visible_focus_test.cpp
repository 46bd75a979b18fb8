#include "ui/accessibility/active_window_fixture.h"
#include "ui/accessibility/rendered_contrast.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/main_window.h"
#include "ui/support/editor_fixture.h"
#include "ui/support/main_window_fixture.h"
#include "ui/themes.h"
#include "ui/widgets/drawn_key.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/square_button.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <optional>
#include <type_traits>

namespace {

using kelo::MainWindow;
using kelo::test::drawn_contrast;
using kelo::test::picture;

// Figures and pictures for a report: with KELO_CONTRAST_REPORT set to a folder, each measurement is printed and
// the pictures it was taken from are saved there.
void report(const QString& theme, const char* what, double value)
{
    if (qEnvironmentVariableIsSet("KELO_CONTRAST_REPORT"))
        std::printf("%-14s %-32s %.2f\n", qPrintable(theme), what, value);
}

void report(const QString& theme, const char* what, const QImage& image)
{
    const QString folder = qEnvironmentVariable("KELO_CONTRAST_REPORT");
    if (!folder.isEmpty())
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, theme, QString::fromLatin1(what)));
}

// How far `control`'s look with the focus stands from its look without, the focus taken the way a user takes it,
// with Tab from `elsewhere` (which is what tells the style to draw it); empty when Tab never reaches the control.
std::optional<kelo::test::DrawnContrast> focus_contrast(const QString& theme, const char* what, QWidget* control,
                                                        QWidget* elsewhere)
{
    elsewhere->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage plain = picture(control);
    for (int i = 0; i < 400 && !control->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (!control->hasFocus())
        return std::nullopt;
    const QImage shown = picture(control);
    const QByteArray name = QByteArray(what).replace(' ', '-');
    report(theme, name.constData(), plain);
    report(theme, (name + "-focused").constData(), shown);
    const kelo::test::DrawnContrast focus = drawn_contrast(plain, shown);
    report(theme, what, focus.line);
    return focus;
}

class VisibleFocusTest : public kelo::test::ActiveWindowFixture {
protected:
    MainWindow& open_demo() { return open_active(); }
};

// Every Tab stop of every tab is a control that shows it has the focus; a scroll area around the keyboard, the
// picker's pages or a page of settings takes the focus and shows nothing, so the user loses track of where they are.
TEST_F(VisibleFocusTest, TabStopsOfEveryTabAreAllControls)
{
    MainWindow& window = open_demo();
    QTabBar* bar = window.tabs()->tabBar();
    for (int tab = 0; tab < window.tabs()->count(); ++tab) {
        const QString title = window.tabs()->tabText(tab);
        SCOPED_TRACE(title.toStdString());
        window.tabs()->setCurrentIndex(tab);
        bar->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), bar);
        QStringList dead;
        int stops = 0;
        for (; stops < 1000; ++stops) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            QWidget* now = QApplication::focusWidget();
            if (now == bar)
                break;
            if (qobject_cast<QScrollArea*>(now))
                dead << QString::fromLatin1(now->metaObject()->className());
        }
        ASSERT_LT(stops, 1000) << "Tab never came back to the tab bar";
        report(title, "Tab stops per cycle", stops + 1);
        report(title, "of them scroll areas", dead.size());
        EXPECT_TRUE(dead.isEmpty()) << dead.size() << " of " << stops + 1
                                    << " stops: " << dead.join(QStringLiteral(", ")).toStdString();
    }
}

// The keyboard shows that it has the focus before anything is selected, and a selected key stands out both ways,
// drawn one way while the arrows move it and another while the focus is elsewhere.
TEST_F(VisibleFocusTest, KeyboardFocusAndSelectionStandOutInEveryTheme)
{
    MainWindow& window = open_demo();
    kelo::test::ThemeRestorer restore;
    kelo::KeyboardWidget* keyboard = window.keymap_editor()->container();
    QLineEdit* elsewhere = window.keymap_editor()->tabbed_keycodes()->search_field();
    ASSERT_FALSE(keyboard->widgets().empty());
    for (const QString& theme : kelo::Theme::names()) {
        SCOPED_TRACE(theme.toStdString());
        kelo::Theme::set_theme(theme);
        keyboard->deselect();
        elsewhere->setFocus(Qt::TabFocusReason);
        const QImage plain = picture(keyboard);
        keyboard->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(keyboard->hasFocus());
        const QImage focused = picture(keyboard);
        const auto frame = drawn_contrast(plain, focused);
        report(theme, "keyboard focus, nothing selected", frame.line);
        EXPECT_GE(frame.line, 3.0) << frame.changed << " pixels changed";

        QTest::keyClick(keyboard, Qt::Key_Right);
        const kelo::KeyWidget* key = keyboard->active_key();
        ASSERT_NE(key, nullptr);
        const QImage selected_focused = picture(keyboard);
        const auto outline_focused = drawn_contrast(focused, selected_focused);
        report(theme, "selection outline, focused", outline_focused.line);
        EXPECT_GE(outline_focused.line, 3.0);

        elsewhere->setFocus(Qt::TabFocusReason);
        const QImage selected = picture(keyboard);
        report(theme, "keyboard-focused", focused);
        report(theme, "keyboard-selected-focused", selected_focused);
        report(theme, "keyboard-selected", selected);
        const auto outline = drawn_contrast(plain, selected);
        report(theme, "selection outline, not focused", outline.line);
        EXPECT_GE(outline.line, 3.0);

        // Around the selected key alone (the frame around the whole keyboard aside), focus changes the drawing.
        const double s = keyboard->get_scale();
        const QRectF b = key->bounds();
        const QRect around = QRectF(b.topLeft() * s, b.bottomRight() * s).toAlignedRect().adjusted(-3, -3, 3, 3);
        EXPECT_GT(drawn_contrast(selected, selected_focused, around).changed, 0);
    }
    keyboard->deselect();
}

// Focus reached by Tab reads 3:1 against what the control shows without it, for the kinds of control the window has,
// in every theme.
TEST_F(VisibleFocusTest, FocusOfEachKindOfControlStandsOutInEveryTheme)
{
    MainWindow& window = open_demo();
    kelo::test::ThemeRestorer restore;
    const auto show_tab = [&window](const char* title) {
        for (int i = 0; i < window.tabs()->count(); ++i)
            if (window.tabs()->tabText(i) == QLatin1String(title))
                window.tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        return window.tabs()->currentWidget();
    };
    const auto first_visible = [](QWidget* page, auto* type) -> QWidget* {
        using Type = std::remove_pointer_t<decltype(type)>;
        for (Type* candidate : page->findChildren<Type*>())
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    };
    struct Case {
        const char* what;
        std::function<QWidget*()> control;
    };
    const Case cases[] = {
        {"tab bar",
         [&]() -> QWidget* {
             show_tab("Keymap");
             return window.tabs()->tabBar();
         }},
        {"layer button",
         [&]() -> QWidget* {
             show_tab("Keymap");
             return window.keymap_editor()->layer_buttons()[1];
         }},
        {"search field",
         [&]() -> QWidget* {
             show_tab("Keymap");
             return window.keymap_editor()->tabbed_keycodes()->search_field();
         }},
        {"picker button",
         [&]() -> QWidget* {
             show_tab("Keymap");
             return first_visible(window.keymap_editor()->tabbed_keycodes(), static_cast<QPushButton*>(nullptr));
         }},
        {"check box",
         [&]() -> QWidget* { return first_visible(show_tab("QMK Settings"), static_cast<QCheckBox*>(nullptr)); }},
    };
    for (const QString& theme : kelo::Theme::names()) {
        SCOPED_TRACE(theme.toStdString());
        kelo::Theme::set_theme(theme);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QWidget* control = c.control();
            ASSERT_NE(control, nullptr);
            QWidget* elsewhere = control == window.tabs()->tabBar()
                                     ? static_cast<QWidget*>(window.keymap_editor()->tabbed_keycodes()->search_field())
                                     : window.tabs()->tabBar();
            const auto focus = focus_contrast(theme, c.what, control, elsewhere);
            ASSERT_TRUE(focus) << "Tab never reached it";
            EXPECT_GE(focus->line, 3.0) << focus->changed << " pixels changed";
        }
    }
}

// The search field's hint is text: 4.5:1 against the field.
TEST_F(VisibleFocusTest, SearchHintReadsInEveryTheme)
{
    MainWindow& window = open_demo();
    kelo::test::ThemeRestorer restore;
    QLineEdit* field = window.keymap_editor()->tabbed_keycodes()->search_field();
    window.tabs()->tabBar()->setFocus();
    ASSERT_TRUE(field->text().isEmpty());
    const QString hint = field->placeholderText();
    ASSERT_FALSE(hint.isEmpty());
    for (const QString& theme : kelo::Theme::names()) {
        SCOPED_TRACE(theme.toStdString());
        kelo::Theme::set_theme(theme);
        const QImage shown = picture(field);
        field->setPlaceholderText(QString());
        const QImage empty = picture(field);
        field->setPlaceholderText(hint);
        const auto text = drawn_contrast(empty, shown);
        report(theme, "search hint", text.strongest);
        EXPECT_GT(text.changed, 0);
        EXPECT_GE(text.strongest, 4.5);
    }
}

// The inner part of a masked key is a control of its own: its face stands 3:1 from the outer key's.
TEST(MaskedKeyContrast, InnerFaceStandsOutInEveryTheme)
{
    kelo::test::ThemeRestorer restore;
    kelo::Key record;
    record.row = 0;
    record.col = 0;
    kelo::KeyboardWidget view;
    view.set_keys({record}, {});
    ASSERT_EQ(view.widgets().size(), 1u);
    kelo::KeyWidget* key = view.widgets().front();
    key->setMasked(true);
    view.resize(view.sizeHint());
    for (const QString& theme : kelo::Theme::names()) {
        SCOPED_TRACE(theme.toStdString());
        kelo::Theme::set_theme(theme);
        view.setPalette(kelo::Theme::palette(theme));
        const QImage image = picture(&view);
        const auto at = [&](const QPointF& p) {
            return QColor(image.pixel(
                ((key->rotation().map(p) + QPointF(key->shift_x(), key->shift_y())) * view.get_scale()).toPoint()));
        };
        // No legends: the middle of each part shows its face.
        const QColor inner = at(key->mask_rect().center());
        const QColor outer = at(key->nonmask_rect().center());
        report(theme, "masked key inner vs outer", kelo::Theme::contrast(inner, outer));
        EXPECT_GE(kelo::Theme::contrast(inner, outer), 3.0)
            << inner.name().toStdString() << " on " << outer.name().toStdString();
    }
}

// The controls the window's tabs use beyond those above, as the themes' style draws them anywhere: each shows its
// focus at 3:1 or more against how it looks without.
TEST(VisibleFocus, SpinBoxesComboBoxesSlidersAndListsShowTheirFocusInEveryTheme)
{
    kelo::test::ThemeRestorer restore;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* start = new QLineEdit(&window);
    auto* spin = new QSpinBox(&window);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    auto* slider = new QSlider(Qt::Horizontal, &window);
    auto* list = new QListWidget(&window);
    list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    list->setCurrentRow(0);
    for (QWidget* w : std::initializer_list<QWidget*>{start, spin, combo, slider, list})
        layout->addWidget(w);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::pair<const char*, QWidget*> controls[] = {
        {"spin box", spin}, {"combo box", combo}, {"slider", slider}, {"list", list}};
    for (const QString& theme : kelo::Theme::names()) {
        SCOPED_TRACE(theme.toStdString());
        kelo::Theme::set_theme(theme);
        for (const auto& [what, control] : controls) {
            SCOPED_TRACE(what);
            const auto focus = focus_contrast(theme, what, control, start);
            ASSERT_TRUE(focus) << "Tab never reached it";
            EXPECT_GE(focus->line, 3.0) << focus->changed << " pixels changed";
        }
    }
}

} // namespace
