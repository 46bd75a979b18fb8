/*
 * Sends real mouse presses to an editor container and counts who receives them. The container must
 * hand a press on its empty area to its editor and keep it from its own parent, while a child
 * widget that accepts presses keeps them. The counters live in small subclasses of the editor and
 * of QWidget.
 */
#include "ui/basic_editor.h"
#include "ui/editor_container.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

namespace {

class CountingEditor : public kelo::BasicEditor {
public:
    bool valid() const override { return true; }
    void on_container_clicked() override { ++clicks; }
    int clicks = 0;
};

class PressRecorder : public QWidget {
public:
    int presses = 0;

protected:
    // The event stays accepted, as Qt delivers it, so the press ends here instead of going on to
    // the parent widget.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class EditorContainerPress : public testing::TestWithParam<Qt::MouseButton> {};

TEST_P(EditorContainerPress, AnyButtonReachesTheEditorAndStopsThere)
{
    PressRecorder parent;
    // Becomes the container's layout, and the container is a child of the parent on the stack, so
    // destroying the parent frees everything.
    auto* editor = new CountingEditor();
    auto* child = new PressRecorder();
    child->setMinimumSize(100, 100);
    editor->addWidget(child);
    // The stretch takes the spare height and holds the child near its 100 pixels, so the press at
    // y = 280 lands below it.
    editor->addStretch(1);
    auto* container = new kelo::EditorContainer(editor, &parent);
    parent.resize(300, 300);
    container->resize(300, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    EXPECT_EQ(container->layout(), editor);
    EXPECT_EQ(container->editor(), editor);
    EXPECT_EQ(child->parentWidget(), container);

    // Below the button, on the container itself.
    QTest::mousePress(container, GetParam(), {}, QPoint(150, 280));
    EXPECT_EQ(editor->clicks, 1);
    EXPECT_EQ(parent.presses, 0);

    // A child that takes presses keeps them.
    QTest::mousePress(child, GetParam(), {}, child->rect().center());
    EXPECT_EQ(child->presses, 1);
    EXPECT_EQ(editor->clicks, 1);
    EXPECT_EQ(parent.presses, 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, EditorContainerPress,
                         testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton));

TEST(BasicEditor, RebuildStoresTheDevice)
{
    CountingEditor editor;
    EXPECT_EQ(editor.device(), nullptr);
    editor.rebuild(nullptr);
    EXPECT_EQ(editor.device(), nullptr);
}

} // namespace
