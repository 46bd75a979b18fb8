#include "support/test_definitions.h"
#include "ui/editors/matrix_test/matrix_test.h"
#include "ui/support/editor_fixture.h"
#include "ui/widgets/drawn_key.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/keyboard_widget_accessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

using kelo::Key;
using kelo::KeyboardWidget;

// What assistive technology was told, one entry per event.
struct Told {
    QAccessible::Event type;
    int child;
    QAccessible::State changed;
};

std::vector<Told>& told()
{
    static std::vector<Told> events;
    return events;
}

void record(QAccessibleEvent* event)
{
    Told entry{event->type(), event->child(), {}};
    if (event->type() == QAccessible::StateChanged)
        entry.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    told().push_back(entry);
}

// Listens to what the keyboard widgets tell assistive technology for the length of a test (offscreen, Qt itself
// has no bridge to pass it to).
class Listening {
public:
    Listening() : previous_(kelo::set_keyboard_accessibility_sink(record)) { told().clear(); }
    ~Listening() { kelo::set_keyboard_accessibility_sink(previous_); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    kelo::KeyboardAccessibilitySink previous_;
};

bool was_told(QAccessible::Event type, int child, bool selected_changed = false, bool pressed_changed = false)
{
    for (const Told& entry : told())
        if (entry.type == type && entry.child == child && (!selected_changed || entry.changed.selected) &&
            (!pressed_changed || entry.changed.pressed))
            return true;
    return false;
}

Key key_at(double x, int col)
{
    Key key;
    key.x = x;
    key.row = 0;
    key.col = col;
    return key;
}

// Three keys in a row, shown.
class KeySemanticsTest : public testing::Test {
protected:
    void SetUp() override
    {
        QAccessible::setActive(true);
        view.set_keys({key_at(0, 0), key_at(1, 1), key_at(2, 2)}, {});
        view.resize(view.sizeHint());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_EQ(view.widgets().size(), 3u);
    }

    QAccessibleInterface* key(int index) const
    {
        QAccessibleInterface* keyboard = QAccessible::queryAccessibleInterface(const_cast<KeyboardWidget*>(&view));
        return keyboard ? keyboard->child(index) : nullptr;
    }

    KeyboardWidget view;
};

// A screen reader's "press" on a key selects it, as a click does; a keyboard nobody selects in has no such action.
TEST_F(KeySemanticsTest, PressingAKeySelectsIt)
{
    QSignalSpy clicked(&view, &KeyboardWidget::clicked);
    QAccessibleInterface* second = key(1);
    ASSERT_NE(second, nullptr);
    QAccessibleActionInterface* actions = second->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.active_key(), view.widgets()[1]);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(second->state().selected);
    EXPECT_FALSE(key(0)->state().selected);

    view.set_enabled(false);
    view.deselect();
    EXPECT_TRUE(key(2)->actionInterface()->actionNames().isEmpty());
    key(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.active_key(), nullptr);
}

// Leaving a key without choosing another (Escape, a click beside the keys) is said as the key's selection ending,
// and the focus goes back to the keyboard itself.
TEST_F(KeySemanticsTest, ADeselectionIsAnnounced)
{
    struct Case {
        const char* how;
        void (*deselect)(KeyboardWidget&);
    };
    const Case cases[] = {
        {"Escape", [](KeyboardWidget& v) { QTest::keyClick(&v, Qt::Key_Escape); }},
        {"click beside the keys", [](KeyboardWidget& v) { QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(1, 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        ASSERT_EQ(view.active_key(), view.widgets()[1]);
        Listening listening;
        c.deselect(view);
        ASSERT_EQ(view.active_key(), nullptr);
        EXPECT_TRUE(was_told(QAccessible::StateChanged, 1, true));
        EXPECT_TRUE(was_told(QAccessible::SelectionRemove, 1));
        EXPECT_FALSE(key(1)->state().selected);
    }
}

// Selecting another key says both: the old one is no longer selected, the new one is.
TEST_F(KeySemanticsTest, MovingTheSelectionIsAnnouncedForBothKeys)
{
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_EQ(view.active_key(), view.widgets()[0]);
    Listening listening;
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_EQ(view.active_key(), view.widgets()[1]);
    EXPECT_TRUE(was_told(QAccessible::StateChanged, 0, true));
    EXPECT_TRUE(was_told(QAccessible::StateChanged, 1, true));
    EXPECT_TRUE(was_told(QAccessible::Focus, 1));
}

// The matrix tester's pressed switch is a state of its key, not only words in its description: held down it is
// pressed, and once it has been pressed it stays checked until the reset.
TEST(MatrixTesterSemantics, APressedSwitchIsAStateOfItsKey)
{
    kelo::sim::SimOptions options;
    options.definition =
        QByteArray::fromStdString(kelo::test::grid_definition(1, 3, kelo::test::all_positions(1, 3)).dump());
    options.layers = 1;
    options.unlocked = true;
    kelo::test::EditorFixture fixture(options);
    auto& editor = fixture.place(new kelo::MatrixTest(nullptr));
    ASSERT_TRUE(editor.valid());
    KeyboardWidget* view = editor.keyboard_widget();
    QAccessible::setActive(true);
    QAccessibleInterface* keyboard = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(keyboard, nullptr);
    int held = -1;
    for (int i = 0; i < keyboard->childCount(); ++i)
        if (view->widgets()[static_cast<size_t>(i)]->desc().col == 1)
            held = i;
    ASSERT_GE(held, 0);

    Listening listening;
    fixture.sim().state().pressed = {{0, 1}};
    editor.poll(0);
    EXPECT_TRUE(keyboard->child(held)->state().pressed);
    EXPECT_TRUE(keyboard->child(held)->state().checked);
    EXPECT_TRUE(was_told(QAccessible::StateChanged, held, false, true));
    for (int i = 0; i < keyboard->childCount(); ++i) {
        if (i == held)
            continue;
        EXPECT_FALSE(keyboard->child(i)->state().pressed) << i;
    }

    told().clear();
    fixture.sim().state().pressed = {};
    editor.poll(100);
    EXPECT_FALSE(keyboard->child(held)->state().pressed);
    EXPECT_TRUE(keyboard->child(held)->state().checked);
    EXPECT_TRUE(was_told(QAccessible::StateChanged, held, false, true));

    editor.reset_button()->click();
    EXPECT_FALSE(keyboard->child(held)->state().checked);
}

} // namespace
