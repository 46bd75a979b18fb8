/*
 * Checks the shared keycode tray, which serves one selector at a time, and a few small widgets
 * around it. The fixture registers a TabbedKeycodes as the tray; static calls then open it for a
 * recording target, pass on what is chosen and close it again. Opening for another selector,
 * closing and destroying the selector each end the service, and the recorded counts show who was
 * told.
 */
#include "picker_test_support.h"
#include "ui/widgets/filtered_tabbed_keycodes.h"
#include "ui/widgets/tab_widget_with_keycodes.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace kelo {
namespace {

// What a single-key selector does with the tray, recorded.
class RecordingTarget : public KeycodeTrayTarget {
public:
    void on_keycode_changed(const QString& keycode) override { keycodes.append(keycode); }
    void on_anykey() override { ++anykeys; }
    void deselect() override { ++deselects; }

    QStringList keycodes;
    int anykeys = 0;
    int deselects = 0;
};

class KeycodeTrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tray = std::make_unique<TabbedKeycodes>();
        // Registers this instance as the one that the static tray functions find. It is then
        // hidden, so that a test can see open_tray show it.
        tray->make_tray();
        tray->hide();
    }

    // Declared before the tray, so it is created first and destroyed after it.
    test::PickerState state;
    std::unique_ptr<TabbedKeycodes> tray;
};

TEST_F(KeycodeTrayTest, OpeningForASecondSelectorDeselectsTheFirst)
{
    RecordingTarget first;
    RecordingTarget second;
    EXPECT_EQ(TabbedKeycodes::tray(), tray.get());
    EXPECT_TRUE(tray->is_tray());

    TabbedKeycodes::open_tray(&first);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->target(), &first);
    EXPECT_EQ(first.deselects, 0);

    // The same selector opening it again keeps its selection.
    TabbedKeycodes::open_tray(&first);
    EXPECT_EQ(first.deselects, 0);

    // Changing selector deselects the old one exactly once and leaves the new one alone. The
    // filter also switches the tray to its basic keycodes.
    TabbedKeycodes::open_tray(&second, keycode_filter_masked);
    EXPECT_EQ(first.deselects, 1);
    EXPECT_EQ(second.deselects, 0);
    EXPECT_EQ(tray->target(), &second);
    EXPECT_TRUE(tray->basic_keycodes()->isVisible()) << "the inner part of a masked key takes basic keycodes";

    TabbedKeycodes::close_tray();
    EXPECT_EQ(second.deselects, 1);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(tray->target(), nullptr);

    // Closing a closed tray calls nobody.
    TabbedKeycodes::close_tray();
    EXPECT_EQ(second.deselects, 1);
}

TEST_F(KeycodeTrayTest, ChoicesGoToTheSelectorItServes)
{
    RecordingTarget target;
    // Emits the signal directly while no target is set. The choice is dropped and not kept for a
    // later target, as the final list holds KC_B alone.
    emit tray->keycode_changed(QStringLiteral("KC_A"));
    EXPECT_TRUE(target.keycodes.isEmpty()) << "nobody is served yet";

    TabbedKeycodes::open_tray(&target);
    // Gives the tray a real size and lets pending layout events run before the buttons are looked
    // up and clicked.
    tray->resize(500, 400);
    QApplication::processEvents();
    Tab* basic = tray->all_keycodes()->tab("Basic");
    SquareButton* button = test::button_for(*basic->current_alternative(), "KC_B");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // This button reports through on_anykey, so it raises that count and adds no keycode.
    QTest::mouseClick(basic->current_alternative()->any_button(), Qt::LeftButton);
    EXPECT_EQ(target.keycodes, QStringList{"KC_B"});
    EXPECT_EQ(target.anykeys, 1);
}

TEST_F(KeycodeTrayTest, ASelectorThatGoesAwayIsForgotten)
{
    auto target = std::make_unique<RecordingTarget>();
    TabbedKeycodes::open_tray(target.get());
    // Destroying the target is enough: the tray drops its pointer and hides without an explicit
    // close.
    target.reset();
    EXPECT_EQ(tray->target(), nullptr);
    EXPECT_FALSE(tray->isVisible());
    TabbedKeycodes::close_tray(); // must not reach the destroyed selector
    // Nobody may receive this. A pointer kept by the tray would lead to an object that no longer
    // exists.
    emit tray->keycode_changed(QStringLiteral("KC_A"));
}

TEST_F(KeycodeTrayTest, WithoutATrayOpeningAndClosingDoNothing)
{
    // Destroying the tray also clears the static pointer, so the calls below find none and return
    // without touching the target.
    tray.reset();
    EXPECT_EQ(TabbedKeycodes::tray(), nullptr);
    RecordingTarget target;
    TabbedKeycodes::open_tray(&target);
    TabbedKeycodes::close_tray();
    EXPECT_EQ(target.deselects, 0);
}

TEST_F(KeycodeTrayTest, TabWidgetWithKeycodesClosesTheTrayOnPageChangeAndClick)
{
    TabWidgetWithKeycodes pages;
    auto* first = new QWidget();
    pages.addTab(first, "1");
    pages.addTab(new QWidget(), "2");
    pages.resize(300, 200);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));

    RecordingTarget target;
    TabbedKeycodes::open_tray(&target);
    // The page change alone closes the tray, without a mouse event.
    pages.setCurrentIndex(1);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(target.deselects, 1);

    TabbedKeycodes::open_tray(&target);
    // A release on the page (which takes no mouse events itself) reaches the tab widget.
    QTest::mouseRelease(pages.currentWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(target.deselects, 2);
}

TEST(SmallWidgetsTest, SwatchButtonReportsEveryButton)
{
    SwatchButton label;
    label.setText("swatch");
    label.resize(100, 30);
    QSignalSpy clicked(&label, &SwatchButton::clicked);
    // Only presses are sent, without releases, so the signal has to come on the press itself. One
    // for each of the three buttons makes 3.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mousePress(&label, button);
    EXPECT_EQ(clicked.size(), 3);
}

TEST(SmallWidgetsTest, CheckBoxNoPaddingHasNoPadding)
{
    CheckBoxNoPadding box("x");
    // Tighter than a check box of the style.
    const QCheckBox plain("x");
    // The height must be strictly smaller than that of the plain box, while the width may be equal
    // in some styles.
    EXPECT_LT(box.sizeHint().height(), plain.sizeHint().height());
    EXPECT_LE(box.sizeHint().width(), plain.sizeHint().width());
    EXPECT_EQ(box.text(), "x");
}

} // namespace
} // namespace kelo
