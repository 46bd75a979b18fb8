#pragma once

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

namespace kelo {

class Keyboard;

// Production interval between two unlock polls.
inline constexpr int UNLOCK_POLL_INTERVAL_MS = 200;

// One unlock as the user follows it: the keys to hold and a progress that
// fills as the keyboard's counter falls. The first poll sets the scale: the
// maximum is the largest counter seen, the value the maximum minus the
// current counter.
class UnlockSession {
public:
    // Reads the keys to hold from the keyboard.
    explicit UnlockSession(Keyboard& keyboard);

    Keyboard& keyboard() { return keyboard_; }
    const std::vector<std::pair<int, int>>& keys() const { return keys_; }

    // Resets the progress to 0 of 1 and asks the keyboard to start.
    void start();
    // One poll; returns true once the keyboard reports itself unlocked.
    bool poll();

    int maximum() const { return maximum_; }
    int value() const { return value_; }
    // The keyboard's counter at the last poll (-1 before the first).
    int counter() const { return counter_; }
    bool unlocked() const { return unlocked_; }

private:
    Keyboard& keyboard_;
    std::vector<std::pair<int, int>> keys_;
    int maximum_ = 1;
    int value_ = 0;
    int counter_ = -1;
    bool unlocked_ = false;
};

// The user's side of an unlock: shows which keys to hold and the progress,
// and returns once the keyboard has unlocked. The window's dialog, the
// console form of kelo-cli and test forms implement it.
class UnlockForm {
public:
    virtual ~UnlockForm();
    // Runs one unlock; 1 once the keyboard has unlocked, anything else when
    // it ended without.
    virtual int run(UnlockSession& session) = 0;
};

// A form that starts the unlock and then polls at a fixed interval on the
// calling thread until the keyboard unlocks. Subclasses show the keys and
// the progress; `max_polls` (0: no bound) gives up with an error.
class PollingUnlockForm : public UnlockForm {
public:
    explicit PollingUnlockForm(int poll_interval_ms = UNLOCK_POLL_INTERVAL_MS, int max_polls = 0);
    int run(UnlockSession& session) override;

protected:
    // After the unlock was started, before the first poll.
    virtual void on_started(UnlockSession& session);
    // After every poll.
    virtual void on_progress(UnlockSession& session);
    // Waits one interval; sleeps the calling thread.
    virtual void wait(int ms);

private:
    int poll_interval_ms_;
    int max_polls_;
};

// The single entry point of every write that needs an unlocked keyboard.
class Unlocker {
public:
    // 1 at once when the keyboard reports itself unlocked (one status
    // request); otherwise runs the installed form and returns its result.
    // Throws kelo::Error when no form is installed, so that nothing is
    // written to a keyboard nobody could unlock.
    static int unlock(Keyboard& keyboard);

    // The form unlock() runs; null removes it. The window, kelo-cli and
    // tests install theirs.
    static void set_form(std::shared_ptr<UnlockForm> form);
    static std::shared_ptr<UnlockForm> form();
};

// Installs a form for the life of the object and puts the previous one back.
class ScopedUnlockForm {
public:
    explicit ScopedUnlockForm(std::shared_ptr<UnlockForm> form);
    ~ScopedUnlockForm();
    ScopedUnlockForm(const ScopedUnlockForm&) = delete;
    ScopedUnlockForm& operator=(const ScopedUnlockForm&) = delete;

private:
    std::shared_ptr<UnlockForm> previous_;
};

} // namespace kelo
