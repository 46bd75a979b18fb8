/*
 * Tests the hand-over between a tab's layout, the container widget around it and the keyboard it
 * shows. A mouse press that no child takes ends at the editor, and a change the keyboard reports
 * becomes a call on the editor showing it. Small subclasses count presses or collect section
 * names, so the checks compare plain numbers and lists. For the change tests an editor must first
 * be placed through the fixture, which rebuilds it for the open keyboard; after that the tests
 * notify by hand, write a key or reload.
 */
#include "ui/basic_editor.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "ui/editor_container.h"
#include "ui/support/editor_fixture.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QStringList>
#include <QTest>

namespace {

// Valid without any device, so it can sit in a bare container with no keyboard behind it.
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
    // The base class is not called on purpose: QWidget's own handler ignores the event, which
    // would pass the press on to the parent widget. Here it stays accepted and ends with this
    // widget.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class EditorContainerPress : public testing::TestWithParam<Qt::MouseButton> {};

TEST_P(EditorContainerPress, AnyButtonReachesTheEditorAndStopsThere)
{
    PressRecorder parent;
    auto* editor = new CountingEditor();
    auto* child = new PressRecorder();
    // A plain QWidget has no size hint, so the minimum keeps the child from collapsing. The
    // stretch below takes the remaining height and leaves bare container at y = 280 of 300.
    child->setMinimumSize(100, 100);
    editor->addWidget(child);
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
    // The recorder is the container's parent, so a press the container left unaccepted would be
    // counted here.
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
    kelo::test::EditorFixture fixture;
    auto* editor = new CountingEditor();
    EXPECT_EQ(editor->device(), nullptr);
    EXPECT_EQ(editor->keyboard(), nullptr);
    fixture.place(editor);
    EXPECT_EQ(editor->device(), fixture.entry_pointer());
    EXPECT_EQ(editor->keyboard(), &fixture.keyboard());
    editor->rebuild(nullptr);
    EXPECT_EQ(editor->device(), nullptr);
    EXPECT_EQ(editor->keyboard(), nullptr);
}

// Names the sections the keyboard said changed, in the order they came.
class ListeningEditor : public kelo::BasicEditor {
public:
    // Needs a keyboard as well as the switch, so rebuild(nullptr) makes the editor invalid
    // whatever the switch says.
    bool valid() const override { return keyboard() != nullptr && shows_keyboard; }
    bool shows_keyboard = true;
    QStringList heard;

protected:
    void keymap_changed() override { heard << "keymap"; }
    void encoders_changed() override { heard << "encoders"; }
    void layout_options_changed() override { heard << "layout options"; }
    void macros_changed() override { heard << "macros"; }
    void tap_dance_changed() override { heard << "tap dance"; }
    void combos_changed() override { heard << "combos"; }
    void key_overrides_changed() override { heard << "key overrides"; }
    void settings_changed() override { heard << "settings"; }
    void lighting_changed() override { heard << "lighting"; }
    void custom_values_changed() override { heard << "custom values"; }
};

// List equality compares order too, so this has to match both the array notified by hand below and
// the order in which reload() reports.
const QStringList EVERY_SECTION = {"keymap", "encoders",      "layout options", "macros",   "tap dance",
                                   "combos", "key overrides", "settings",       "lighting", "custom values"};

TEST(BasicEditor, EachSectionTheKeyboardReportsReachesItsOwnCall)
{
    using kelo::KeyboardSection;
    kelo::test::EditorFixture fixture;
    auto& editor = fixture.place(new ListeningEditor());
    const KeyboardSection sections[] = {
        KeyboardSection::Keymap,       KeyboardSection::Encoders, KeyboardSection::LayoutOptions,
        KeyboardSection::Macros,       KeyboardSection::TapDance, KeyboardSection::Combos,
        KeyboardSection::KeyOverrides, KeyboardSection::Settings, KeyboardSection::Lighting,
        KeyboardSection::CustomValues,
    };
    for (const KeyboardSection section : sections)
        fixture.keyboard().notifier().notify(section);
    EXPECT_EQ(editor.heard, EVERY_SECTION);
}

TEST(BasicEditor, WritesAndAReReadOfTheKeyboardAreHeard)
{
    kelo::test::EditorFixture fixture;
    auto& editor = fixture.place(new ListeningEditor());
    const QString before = fixture.keyboard().layout().at({0, 0, 0});
    // Picks a key that differs from the present one, so the write is a real change: KC_B becomes
    // KC_C, anything else becomes KC_B.
    fixture.keyboard().set_key(0, 0, 0,
                               before == QLatin1String("KC_B") ? QStringLiteral("KC_C") : QStringLiteral("KC_B"));
    EXPECT_EQ(editor.heard, QStringList{"keymap"});
    editor.heard.clear();

    // By default a re-read is every section once, the keymap among them.
    fixture.keyboard().reload();
    EXPECT_EQ(editor.heard, EVERY_SECTION);
}

TEST(BasicEditor, HearsOnlyTheKeyboardItShowsAndOnlyOnce)
{
    kelo::test::EditorFixture fixture;
    auto& editor = fixture.place(new ListeningEditor());
    // Rebuilt for the same keyboard, it still hears each change once.
    fixture.rebuild();
    // Together with the rebuild in place() this is the third for one keyboard. If each added a
    // connection, "macros" would be heard three times.
    fixture.rebuild();
    fixture.keyboard().notifier().notify(kelo::KeyboardSection::Macros);
    EXPECT_EQ(editor.heard, QStringList{"macros"});

    editor.heard.clear();
    editor.rebuild(nullptr);
    fixture.keyboard().notifier().notify(kelo::KeyboardSection::Macros);
    EXPECT_TRUE(editor.heard.isEmpty()) << "no keyboard shown";

    // An editor that does not apply to the keyboard has no tab to redraw.
    editor.shows_keyboard = false;
    // The keyboard is set again here, but valid() is now false, and that alone must keep the
    // editor from listening.
    fixture.rebuild();
    fixture.keyboard().notifier().notify(kelo::KeyboardSection::Macros);
    EXPECT_TRUE(editor.heard.isEmpty());

    // A keyboard opened again is another connection with its own changes.
    editor.shows_keyboard = true;
    // The list is still empty at this point, so the exact match below also requires that reopening
    // by itself reports nothing to the editor.
    fixture.reopen();
    fixture.keyboard().notifier().notify(kelo::KeyboardSection::Settings);
    EXPECT_EQ(editor.heard, QStringList{"settings"});
}

} // namespace
