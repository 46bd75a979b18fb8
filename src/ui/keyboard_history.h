#pragma once

#include "core/protocol/keyboard_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <memory>

namespace kelo {

class Keyboard;
struct KeyboardSnapshot;
struct SnapshotChange;

// The undo history of the open keyboard: every change that reaches it, from
// whichever editor or command, becomes one step, and a step is written back
// through the keyboard's own operations. It listens to the keyboard's
// notifier only, so no editor knows of it. What changed in one turn of the
// event loop (a restore, a Save of several settings) is one step.
//
// The history ends when another keyboard is attached or the keyboard is read
// again (a Reload). While the keyboard is held (the matrix tester polls it,
// a flash runs) nothing is undone or redone.
class KeyboardHistory : public QObject {
    Q_OBJECT
public:
    explicit KeyboardHistory(QObject* parent = nullptr);
    ~KeyboardHistory() override;

    // Follows `keyboard` (null for none). The keyboard already followed
    // keeps its history; any other starts an empty one.
    void attach(Keyboard* keyboard);
    void set_held(bool held);
    bool held() const { return held_; }

    // False while held or when there is no step that way.
    bool can_undo() const;
    bool can_redo() const;
    // What the next undo or redo changes back ("key change on layer 1");
    // empty when there is none.
    QString undo_text() const;
    QString redo_text() const;

    // Writes the step before the current one back (undo) or the one after it
    // again (redo). A write that fails leaves the history as it was and
    // leaves through here; what was written stays written, and trying again
    // writes the rest.
    void undo();
    void redo();

    // Makes the changes gathered in this turn of the event loop a step now.
    void flush();

    int count() const { return stack_.count(); }
    int index() const { return stack_.index(); }

signals:
    // Something the Edit menu shows changed.
    void state_changed();

private:
    void on_changed(KeyboardSection section);
    void restart();
    void step(bool back);

    Keyboard* keyboard_ = nullptr;
    QPointer<KeyboardNotifier> notifier_;
    QMetaObject::Connection connection_;
    QUndoStack stack_;
    // The copy as the last step left it; the next step starts from it. Held
    // apart so that the window's files need not read the snapshot's JSON.
    std::unique_ptr<KeyboardSnapshot> base_;
    bool gathering_ = false;
    bool held_ = false;
};

// What the Edit menu calls a change ("key change on layer 1").
QString describe_change(const SnapshotChange& change);

} // namespace kelo
