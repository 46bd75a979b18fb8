#pragma once

#include <QObject>

#include <set>

namespace kelo {

// The parts of a keyboard's state an editor may show.
enum class KeyboardSection {
    Keymap,
    Encoders,
    LayoutOptions,
    Macros,
    TapDance,
    Combos,
    KeyOverrides,
    Settings,
    Lighting,
    // The values of the keyboard-specific menus.
    CustomValues,
    // Everything was read again: every part may have changed.
    Reload,
};

// Tells whoever shows a keyboard's state that part of it changed: one per
// open keyboard, emitting after every write that reached the keyboard and
// every re-read, so an editor redraws whatever another editor, a layout
// restore or a reload changed, without knowing who did it. A write that
// sends nothing emits nothing.
//
// Slots run inside the keyboard operation that emitted (direct connection);
// they must not throw.
class KeyboardNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Emits `section` at once, or, inside a Batch, once when the outermost
    // batch ends.
    void notify(KeyboardSection section);

    // Gathers the sections changed by a run of operations (a layout restore,
    // a reload) and emits each of them once when the last batch ends, in the
    // order of KeyboardSection, also when an error leaves the run half-way:
    // what was written is still changed. A batch that saw a Reload emits
    // Reload alone.
    class Batch {
    public:
        explicit Batch(KeyboardNotifier& notifier);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        KeyboardNotifier& notifier_;
    };

    // Marks the notifications sent while it lasts as a re-read that found
    // the keyboard changed behind the copy's back (another program wrote to
    // it), not a change made here.
    class Reread {
    public:
        explicit Reread(KeyboardNotifier& notifier) : notifier_(notifier) { ++notifier_.reread_depth_; }
        ~Reread() { --notifier_.reread_depth_; }
        Reread(const Reread&) = delete;
        Reread& operator=(const Reread&) = delete;

    private:
        KeyboardNotifier& notifier_;
    };
    bool rereading() const { return reread_depth_ > 0; }

signals:
    void changed(KeyboardSection section);
    // The keyboard left; whatever waits on it ends. Emitted once.
    void left();

private:
    int batch_depth_ = 0;
    int reread_depth_ = 0;
    std::set<KeyboardSection> pending_;
};

} // namespace kelo

Q_DECLARE_METATYPE(kelo::KeyboardSection)
