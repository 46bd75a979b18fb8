/*
 * Exercises the contract between an editor, its host and the keyboard with a minimal editor that
 * shows and writes a single key. A rebuild stores the device and reads the key; a write takes the
 * host's lock, sends the key, reports an error to the host and then reads the keyboard's copy
 * again. The tests follow that path on a simulated keyboard, with the device unplugged, and with
 * devices that have no connection. The lock's counting is also checked on its own.
 */
#include "ui/editor_host.h"

#include "core/devices/kelo_device.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "support/test_definitions.h"
#include "ui/basic_editor.h"
#include "ui/editor_container.h"
#include "ui/support/editor_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kelo::test::EditorFixture;

// Shows the keycode of one key and writes it on request, the way every
// editor writes: inside a window lock, errors to the host.
class OneKeyEditor : public kelo::BasicEditor {
public:
    bool valid() const override { return keyboard() != nullptr; }

    void rebuild(std::shared_ptr<kelo::KeloDevice> device) override
    {
        // The base class goes first because valid() looks at the keyboard of the device stored
        // there; the argument is moved from and must not be used afterwards.
        BasicEditor::rebuild(std::move(device));
        if (valid())
            shown = keyboard()->layout().at({0, 0, 1});
    }

    void write(const QString& code)
    {
        kelo::ScopedUiLock lock(host());
        try {
            keyboard()->set_key(0, 0, 1, code);
        } catch (const kelo::Error& e) {
            // The error ends here, so write() returns normally and the lock is released at the end
            // of the scope.
            host().show_error(e.message());
        }
        // Read back rather than copied from the argument, so a failed write leaves the old keycode
        // on show.
        shown = keyboard()->layout().at({0, 0, 1});
    }

    QString shown;
};

TEST(EditorFixture, PutsTheEditorOnTheSimulatedKeyboard)
{
    EditorFixture fixture;
    OneKeyEditor& editor = fixture.place(new OneKeyEditor());

    EXPECT_EQ(&editor.host(), &fixture.host);
    EXPECT_EQ(editor.keyboard(), &fixture.keyboard());
    EXPECT_EQ(fixture.container().editor(), &editor);
    EXPECT_TRUE(fixture.container().isVisible());
    // The simulator's keymap holds KC_A + its index: (0, 0, 1) is KC_B.
    EXPECT_EQ(editor.shown, QStringLiteral("KC_B"));

    editor.write(QStringLiteral("KC_Z"));

    const int index = fixture.sim().state().keymap_index(0, 0, 1);
    // KC_A is 0x04 and the letters follow in order, so KC_Z is 0x04 + 25 = 0x1D.
    EXPECT_EQ(fixture.sim().state().keymap[static_cast<size_t>(index)], 0x001D);
    EXPECT_EQ(editor.shown, QStringLiteral("KC_Z"));
    EXPECT_EQ(fixture.host.locks_taken, 1);
    EXPECT_EQ(fixture.host.lock_count, 0);
    EXPECT_TRUE(fixture.host.errors.empty());

    // Reopened, the editor reads what the keyboard now holds.
    fixture.reopen();
    EXPECT_EQ(editor.shown, QStringLiteral("KC_Z"));
}

TEST(EditorFixture, AFailedWriteReachesTheHostAndGivesTheLockBack)
{
    EditorFixture fixture;
    OneKeyEditor& editor = fixture.place(new OneKeyEditor());
    // Unplugged only after the editor was placed, so the first read succeeds and just the write
    // fails.
    fixture.backend->unplug(fixture.sim().options().path);

    editor.write(QStringLiteral("KC_Z"));

    ASSERT_EQ(fixture.host.errors.size(), 1u);
    EXPECT_EQ(fixture.host.errors[0], QStringLiteral("failed to communicate with the device"));
    EXPECT_EQ(fixture.host.lock_count, 0);
    // The copy keeps what the keyboard holds.
    EXPECT_EQ(editor.shown, QStringLiteral("KC_B"));
}

TEST(ScopedUiLock, UnlocksOnceWhenLeftByAnError)
{
    kelo::test::HostStandIn host;
    try {
        kelo::ScopedUiLock lock(host);
        EXPECT_EQ(host.lock_count, 1);
        // Moving hands over the duty to unlock without taking a second lock, so the count stays at
        // 1.
        kelo::ScopedUiLock moved(std::move(lock));
        EXPECT_EQ(host.lock_count, 1);
        moved.unlock();
        // Releasing again has no effect; otherwise the count would drop below the 0 expected next.
        moved.unlock();
        EXPECT_EQ(host.lock_count, 0);
        // Raises the count to 1 again, and the exception's unwinding has to bring it back to 0.
        // The total is 2 locks, because the move is not counted.
        kelo::ScopedUiLock second(host);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(host.lock_count, 0);
    EXPECT_EQ(host.locks_taken, 2);
}

TEST(BasicEditor, KeyboardIsTheConnectionOfAnOpenedKeyboardEntryOnly)
{
    OneKeyEditor editor;
    EXPECT_EQ(editor.keyboard(), nullptr);
    EXPECT_FALSE(editor.has_host());
    EXPECT_THROW(editor.host(), kelo::Error);

    kelo::HidDescriptor desc;
    desc.path = "/nowhere";
    editor.rebuild(std::make_shared<kelo::KeloBootloader>(desc));
    EXPECT_EQ(editor.keyboard(), nullptr);
    // A keyboard entry that was never opened has no connection yet.
    editor.rebuild(std::make_shared<kelo::KeloKeyboard>(desc, false, false));
    EXPECT_EQ(editor.keyboard(), nullptr);

    auto offline = std::make_shared<kelo::KeloDummyKeyboard>();
    // One row of two keys is the smallest grid that has the key (0, 0, 1) the editor reads.
    offline->open(kelo::test::grid_definition(1, 2, {{0, 0}, {0, 1}}));
    editor.rebuild(offline);
    ASSERT_NE(editor.keyboard(), nullptr);
    EXPECT_TRUE(editor.keyboard()->link().offline());
    EXPECT_EQ(editor.shown, QStringLiteral("KC_NO"));
}

} // namespace
