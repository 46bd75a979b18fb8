/*
 * Drives SingleKeyWidget, a selector showing one key, together with the shared keycode tray. A
 * press on the key opens the tray with a filter for the part pressed; the tray's keycode_changed
 * and anykey signals then come back to the selector, which checks the choice and stores it. The
 * tests aim their clicks by the key's polygons and emit the tray's signals themselves instead of
 * clicking its buttons. The fixture sets up the tray first, as a press has nothing to open without
 * one.
 */
#include "ui/widgets/single_key_widget.h"

#include "core/keycodes/keymaps.h"
#include "picker_test_support.h"
#include "ui/widgets/any_keycode_dialog.h"
#include "ui/widgets/filtered_tabbed_keycodes.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace kelo {
namespace {

class SingleKeyWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tray = std::make_unique<TabbedKeycodes>();
        tray->make_tray();
        tray->hide();
    }

    // A selector holds exactly one key, which the first test asserts; front() relies on it.
    static KeyWidget& key(const SingleKeyWidget& selector) { return *selector.widgets().front(); }

    // Presses the inner part of the key, or the key outside it (near its top, above any inner part).
    static void press(SingleKeyWidget& selector, bool inner = false)
    {
        // The outer point is 15% of the way down: a key 40 high with its top at 1 is clicked at y
        // = 7. The inner point is the middle of the mask polygon, so it suits masked keycodes.
        const KeyWidget& k = key(selector);
        const QRectF whole = k.polygon().boundingRect();
        const QPointF point = inner ? k.mask_polygon().boundingRect().center()
                                    : QPointF(whole.center().x(), whole.top() + whole.height() * 0.15);
        QTest::mouseClick(&selector, Qt::LeftButton, {}, point.toPoint());
    }

    static void show(QWidget& widget)
    {
        widget.show();
        // A failed assertion leaves just this helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    test::PickerState state;
    std::unique_ptr<TabbedKeycodes> tray;
};

TEST_F(SingleKeyWidgetTest, StartsAsOneEmptyKeyAndTakesKeycodesItsFilterAccepts)
{
    SingleKeyWidget selector;
    ASSERT_EQ(selector.widgets().size(), 1u);
    EXPECT_EQ(selector.padding(), 1);
    EXPECT_EQ(selector.keycode(), "KC_NO");
    EXPECT_EQ(key(selector).text(), "");
    QSignalSpy changed(&selector, &SingleKeyWidget::changed);

    selector.set_keycode("KC_A");
    EXPECT_EQ(key(selector).text(), "A");
    selector.set_keycode("KC_A");
    EXPECT_EQ(changed.size(), 1) << "the same keycode again changes nothing";

    // MO(1) is not a basic keycode, so the masked filter refuses it: the old keycode stays and no
    // signal is sent. Taking the filter away lets the masked LSFT(KC_B) in, the second change
    // counted.
    selector.set_keycode_filter(keycode_filter_masked);
    selector.set_keycode("MO(1)");
    EXPECT_EQ(selector.keycode(), "KC_A");
    EXPECT_EQ(changed.size(), 1);
    selector.set_keycode_filter(std::nullopt);
    selector.set_keycode("LSFT(KC_B)");
    EXPECT_EQ(selector.keycode(), "LSFT(KC_B)");
    EXPECT_TRUE(key(selector).masked());
    EXPECT_EQ(key(selector).mask_text(), "B");
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(SingleKeyWidgetTest, ClickingTheKeyOrItsInnerPartOpensTheTrayWithTheRightFilter)
{
    SingleKeyWidget selector;
    // A masked keycode, so that the key has an inner part to press.
    selector.set_keycode("LSFT(KC_A)");
    show(selector);

    press(selector);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->target(), &selector);
    EXPECT_EQ(tray->keycode_filter(), keycode_filter_any);
    EXPECT_FALSE(selector.active_mask());

    // The tray already serves this selector, so the second press just changes the filter and the
    // selection moves to the inner part.
    press(selector, true);
    EXPECT_TRUE(selector.active_mask());
    EXPECT_EQ(tray->keycode_filter(), keycode_filter_masked);

    // Inner part: only basic keycodes, and they go inside the outer keycode. The tray stays open.
    selector.on_keycode_changed("MO(1)");
    // The call went straight to the selector, past the tray and its filter, so it is the selector
    // that turned MO(1) down.
    EXPECT_EQ(selector.keycode(), "LSFT(KC_A)");
    // With the inner part selected, KC_B replaces KC_A inside the LSFT and the outer keycode
    // stays.
    emit tray->keycode_changed("KC_B");
    EXPECT_EQ(selector.keycode(), "LSFT(KC_B)");
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(selector.active_key(), &key(selector));

    // Whole key: the keycode is replaced.
    press(selector);
    emit tray->keycode_changed("KC_C");
    EXPECT_EQ(selector.keycode(), "KC_C");

    // A press beside the key lets go and closes the tray.
    // (A null point would mean the middle of the widget to QTest.)
    QTest::mouseClick(&selector, Qt::LeftButton, {}, QPoint(0, 1));
    EXPECT_EQ(selector.active_key(), nullptr);
    EXPECT_FALSE(tray->isVisible());
}

TEST_F(SingleKeyWidgetTest, OpeningTheTrayForASecondSelectorDeselectsTheFirst)
{
    QWidget page;
    auto* first = new SingleKeyWidget(keycode_filter_any, &page);
    auto* second = new SingleKeyWidget(keycode_filter_any, &page);
    // Moved down so that the two selectors do not overlap and each gets its own clicks.
    second->move(0, 100);
    show(page);

    press(*first);
    EXPECT_NE(first->active_key(), nullptr);
    press(*second);
    EXPECT_EQ(first->active_key(), nullptr);
    EXPECT_EQ(tray->target(), second);
    emit tray->keycode_changed("KC_Z");
    EXPECT_EQ(first->keycode(), "KC_NO");
    EXPECT_EQ(second->keycode(), "KC_Z");

    // A selector that goes away while served leaves the tray closed and serving nobody.
    delete second;
    // The page is the parent of both selectors; deleting one takes it out of the page's children,
    // so it is not deleted twice.
    EXPECT_EQ(tray->target(), nullptr);
    EXPECT_FALSE(tray->isVisible());
}

TEST_F(SingleKeyWidgetTest, AClickOnTheSelectorDoesNotReachThePagesAroundIt)
{
    TabWidgetWithKeycodes pages;
    auto* page = new QWidget();
    auto* selector = new SingleKeyWidget(keycode_filter_any, page);
    pages.addTab(page, "1");
    pages.resize(300, 200);
    show(pages);

    press(*selector); // press and release
    EXPECT_TRUE(tray->isVisible()) << "the release must not close the tray the press opened";
    // A point on the bare page, away from the selector in its top left corner.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(250, 150));
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(selector->active_key(), nullptr);
}

TEST_F(SingleKeyWidgetTest, AnyKeycodeStartsFromTheSelectedPart)
{
    SingleKeyWidget selector;
    selector.set_keycode("LCTL(KC_A)");
    show(selector);

    selector.on_anykey();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing selected, nothing asked";

    // Which part is pressed, the text the dialog must open with, what is typed into it and the
    // keycode that results.
    struct Case {
        bool inner;
        const char* initial;
        const char* typed;
        const char* result;
    };
    // The order matters: the second round starts from the LCTL(KC_TAB) the first one left. It
    // replaces the whole key, and the typed MT(MOD_LSFT, KC_X) is stored under its shorter name
    // LSFT_T(KC_X).
    for (const Case& c : {Case{true, "KC_A", "KC_TAB", "LCTL(KC_TAB)"},
                          Case{false, "LCTL(KC_TAB)", "MT(MOD_LSFT, KC_X)", "LSFT_T(KC_X)"}}) {
        press(selector, c.inner);
        emit tray->anykey();
        // The signal returns while the dialog is still open, so the dialog can be found and filled
        // in from here.
        auto* dialog = qobject_cast<AnyKeycodeDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->line_edit()->text(), c.initial);
        dialog->line_edit()->setText(c.typed);
        dialog->accept();
        EXPECT_EQ(selector.keycode(), c.result);
        // Deferred deletions wait for an event loop, and none runs between rounds. Delivering them
        // now lets a finished dialog go before the next round looks for its own.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SingleKeyWidgetTest, TheKeyboardAloneOpensAndClosesTheTray)
{
    SingleKeyWidget selector;
    selector.set_keycode("LSFT(KC_A)");
    show(selector);
    selector.setFocus();

    // Nothing is selected yet, so the first arrow key selects the whole key and opens the tray for
    // it.
    QTest::keyClick(&selector, Qt::Key_Right);
    EXPECT_EQ(tray->target(), &selector);
    EXPECT_EQ(tray->keycode_filter(), keycode_filter_any);
    QTest::keyClick(&selector, Qt::Key_Down); // into the inner part
    EXPECT_TRUE(selector.active_mask());
    EXPECT_EQ(tray->keycode_filter(), keycode_filter_masked);
    EXPECT_TRUE(tray->isVisible());
    QTest::keyClick(&selector, Qt::Key_Escape);
    EXPECT_EQ(selector.active_key(), nullptr);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(tray->target(), nullptr);
}

TEST_F(SingleKeyWidgetTest, LanguageChangeRelabelsTheKey)
{
    SingleKeyWidget selector;
    selector.set_keycode("KC_E");
    // Colemak has F where the US layout has E, so the label of KC_E becomes "F". The selector is
    // told nothing directly; it follows the display setting by itself.
    KeycodeDisplay::set_keymap_override(keymap_override(*find_keymap("Colemak")));
    EXPECT_EQ(key(selector).text(), "F");
    KeycodeDisplay::set_keymap_override({});
    EXPECT_EQ(key(selector).text(), "E");
}

} // namespace
} // namespace kelo
