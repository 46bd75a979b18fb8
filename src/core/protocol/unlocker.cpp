#include "core/protocol/unlocker.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <QThread>

#include <algorithm>
#include <mutex>

namespace kelo {

namespace {

// Guards the pointer only, not the form's run(): form() returns a copy under the lock, so a form
// that is running stays alive when another is installed.
std::mutex form_mutex;
std::shared_ptr<UnlockForm> installed_form;

} // namespace

UnlockSession::UnlockSession(Keyboard& keyboard) : keyboard_(keyboard), keys_(keyboard.get_unlock_keys())
{
}

void UnlockSession::start()
{
    maximum_ = 1;
    value_ = 0;
    counter_ = -1;
    unlocked_ = false;
    keyboard_.unlock_start();
}

bool UnlockSession::poll()
{
    const QByteArray data = keyboard_.unlock_poll();
    if (data.isEmpty()) {
        // A keyboard without the extension has nothing to unlock.
        unlocked_ = true;
        return unlocked_;
    }
    const Reply reply(data);
    unlocked_ = reply.u8(0) == 1;
    counter_ = reply.u8(2);
    // The maximum never falls within one unlock. Counters 50, 30, 50 give values 0, 20, 0 of 50; a
    // later 60 raises the maximum to 60, again with value 0.
    maximum_ = std::max(maximum_, counter_);
    value_ = maximum_ - counter_;
    return unlocked_;
}

UnlockForm::~UnlockForm() = default;

PollingUnlockForm::PollingUnlockForm(int poll_interval_ms, int max_polls)
    : poll_interval_ms_(poll_interval_ms), max_polls_(max_polls)
{
}

int PollingUnlockForm::run(UnlockSession& session)
{
    session.start();
    on_started(session);
    for (int polls = 0;;) {
        wait(poll_interval_ms_);
        const bool unlocked = session.poll();
        ++polls;
        on_progress(session);
        if (unlocked) {
            return 1;
        }
        // Checked after the poll's result, so an unlock on the last permitted poll still returns
        // 1.
        if (max_polls_ > 0 && polls >= max_polls_) {
            throw Error(QStringLiteral("the keyboard was not unlocked after %1 polls").arg(polls));
        }
    }
}

void PollingUnlockForm::on_started(UnlockSession&)
{
}

void PollingUnlockForm::on_progress(UnlockSession&)
{
}

void PollingUnlockForm::wait(int ms)
{
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

int Unlocker::unlock(Keyboard& keyboard)
{
    if (keyboard.get_unlock_status() == 1) {
        return 1;
    }
    const std::shared_ptr<UnlockForm> current = form();
    if (!current) {
        throw Error("the keyboard must be unlocked first, and there is no way to ask for it here");
    }
    UnlockSession session(keyboard);
    const int result = current->run(session);
    // The form waited with the event loop running: the keyboard may have
    // left meanwhile, and what asked for the unlock must not go on.
    keyboard.throw_if_gone();
    return result;
}

void Unlocker::set_form(std::shared_ptr<UnlockForm> form)
{
    const std::lock_guard guard(form_mutex);
    installed_form = std::move(form);
}

std::shared_ptr<UnlockForm> Unlocker::form()
{
    const std::lock_guard guard(form_mutex);
    return installed_form;
}

// The previous form is read before the new one replaces it. Nested scopes must end in reverse
// order for the outermost form to come back.
ScopedUnlockForm::ScopedUnlockForm(std::shared_ptr<UnlockForm> form) : previous_(Unlocker::form())
{
    Unlocker::set_form(std::move(form));
}

ScopedUnlockForm::~ScopedUnlockForm()
{
    Unlocker::set_form(std::move(previous_));
}

} // namespace kelo
