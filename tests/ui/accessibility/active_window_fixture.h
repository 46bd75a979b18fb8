#pragma once

#include "sim/sim_keyboard.h"
#include "ui/main_window.h"
#include "ui/support/editor_fixture.h"
#include "ui/support/main_window_fixture.h"

#include <QTest>

#include <memory>

namespace kelo::test {

// The window open on a simulated keyboard, shown and active, so that it has the keyboard focus a user's keys go to.
class ActiveWindowFixture : public MainWindowFixture {
protected:
    MainWindow& open_active(const kelo::sim::SimOptions& options = EditorFixture::demo_keyboard())
    {
        sim_ = backend_->plug(options);
        MainWindow& window = open_window();
        window.resize(1200, 900);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    std::shared_ptr<kelo::sim::SimKeyboard> sim_;
};

} // namespace kelo::test
