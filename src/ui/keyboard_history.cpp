#include "ui/keyboard_history.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_snapshot.h"
#include "ui/uncaught_hook.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <QUndoCommand>

#include <map>

namespace kelo {

namespace {

QString tr_edit(const char* text, int n = -1)
{
    return QCoreApplication::translate("Edit", text, nullptr, n);
}

// One step: the parts of the copy a change touched, before and after it.
// The stack only keeps the order and the texts; KeyboardHistory does the
// writing, so that a write that fails never moves the stack.
class Step : public QUndoCommand {
public:
    explicit Step(SnapshotChange change) : change_(std::move(change)) { setText(describe_change(change_)); }
    void undo() override {}
    void redo() override {}
    const SnapshotChange& change() const { return change_; }

    // A slider dragged across its range sends a value per move: moves of the
    // same lighting values one after another are one step.
    int id() const override { return lighting_only() ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const Step*>(other);
        if (!next->lighting_only() || next->changed_values() != changed_values())
            return false;
        change_.after = next->change_.after;
        // Dragged back to where it started: nothing to undo.
        setObsolete(change_.before.lighting == change_.after.lighting);
        return true;
    }

private:
    bool lighting_only() const { return change_.sections == std::set<KeyboardSection>{KeyboardSection::Lighting}; }
    std::vector<size_t> changed_values() const
    {
        std::vector<size_t> changed;
        for (size_t i = 0; i < change_.before.lighting.size() && i < change_.after.lighting.size(); ++i) {
            if (change_.before.lighting[i] != change_.after.lighting[i])
                changed.push_back(i);
        }
        return changed;
    }

    SnapshotChange change_;
};

// How many positions differ on each layer between two per-layer lists (the
// keymap's rows, or the encoders' direction pairs).
std::map<int, int> changes_per_layer(const nlohmann::ordered_json& before, const nlohmann::ordered_json& after)
{
    std::map<int, int> changes;
    if (!before.is_array() || !after.is_array() || before.size() != after.size())
        return changes;
    for (size_t layer = 0; layer < before.size(); ++layer) {
        const nlohmann::ordered_json flat_before = before[layer].flatten();
        const nlohmann::ordered_json flat_after = after[layer].flatten();
        int count = 0;
        for (const auto& [where, value] : flat_after.items()) {
            if (!flat_before.contains(where) || flat_before.at(where) != value)
                ++count;
        }
        if (count > 0)
            changes[static_cast<int>(layer)] = count;
    }
    return changes;
}

QString describe_layers(const SnapshotChange& change, const char* member, const char* one, const char* several_on_layer,
                        const char* several)
{
    const std::map<int, int> changes = changes_per_layer(change.before.members.value(member, nlohmann::ordered_json()),
                                                         change.after.members.value(member, nlohmann::ordered_json()));
    int total = 0;
    for (const auto& [layer, count] : changes)
        total += count;
    if (changes.size() == 1 && total == 1)
        return tr_edit(one).arg(changes.begin()->first);
    if (changes.size() == 1)
        return tr_edit(several_on_layer, total).arg(changes.begin()->first);
    return tr_edit(several, total);
}

// What each part is called in a list of several ("changes to keymap and
// macros"), and what one change of it alone is called.
struct SectionNames {
    KeyboardSection section;
    const char* noun;
    const char* change;
};
constexpr SectionNames SECTION_NAMES[]{
    {KeyboardSection::Keymap, "keymap", nullptr},
    {KeyboardSection::Encoders, "encoders", nullptr},
    {KeyboardSection::LayoutOptions, "layout options", "layout option change"},
    {KeyboardSection::Macros, "macros", "macro change"},
    {KeyboardSection::TapDance, "tap dance", "tap dance change"},
    {KeyboardSection::Combos, "combos", "combo change"},
    {KeyboardSection::KeyOverrides, "key overrides", "key override change"},
    {KeyboardSection::Settings, "QMK settings", "QMK settings change"},
    {KeyboardSection::Lighting, "lighting", "lighting change"},
    {KeyboardSection::CustomValues, "keyboard menus", "keyboard menu change"},
};

const SectionNames& names_of(KeyboardSection section)
{
    for (const SectionNames& names : SECTION_NAMES) {
        if (names.section == section)
            return names;
    }
    return SECTION_NAMES[0];
}

} // namespace

QString describe_change(const SnapshotChange& change)
{
    if (change.sections.size() != 1) {
        QStringList nouns;
        for (const KeyboardSection section : change.sections)
            nouns << tr_edit(names_of(section).noun);
        const QString last = nouns.takeLast();
        return nouns.isEmpty() ? tr_edit("change of %1").arg(last)
                               : tr_edit("changes to %1 and %2").arg(nouns.join(QStringLiteral(", ")), last);
    }
    const KeyboardSection section = *change.sections.begin();
    if (section == KeyboardSection::Keymap)
        return describe_layers(change, "layout", "key change on layer %1", "change of %n keys on layer %1",
                               "change of %n keys");
    if (section == KeyboardSection::Encoders)
        return describe_layers(change, "encoder_layout", "encoder change on layer %1",
                               "change of %n encoder directions on layer %1", "change of %n encoder directions");
    return tr_edit(names_of(section).change);
}

KeyboardHistory::KeyboardHistory(QObject* parent) : QObject(parent), base_(std::make_unique<KeyboardSnapshot>())
{
    connect(&stack_, &QUndoStack::indexChanged, this, &KeyboardHistory::state_changed);
}

KeyboardHistory::~KeyboardHistory()
{
    // The stack empties itself as it goes, after this object (and often the
    // window listening to it) is gone.
    disconnect(&stack_, nullptr, this, nullptr);
}

void KeyboardHistory::attach(Keyboard* keyboard)
{
    flush();
    // A keyboard opened again is a new object with a new notifier, even at
    // the address of the one before.
    if (keyboard == keyboard_ && keyboard && notifier_ == &keyboard->notifier())
        return;
    disconnect(connection_);
    keyboard_ = keyboard;
    notifier_ = keyboard ? &keyboard->notifier() : nullptr;
    if (keyboard)
        connection_ = connect(notifier_, &KeyboardNotifier::changed, this,
                              [this](KeyboardSection section) { on_changed(section); });
    restart();
}

void KeyboardHistory::restart()
{
    gathering_ = false;
    stack_.clear();
    *base_ = KeyboardSnapshot();
    if (keyboard_ && notifier_)
        *base_ = take_keyboard_snapshot(*keyboard_);
    emit state_changed();
}

void KeyboardHistory::on_changed(KeyboardSection section)
{
    if (section == KeyboardSection::Reload) {
        restart();
        return;
    }
    if (notifier_ && notifier_->rereading()) {
        // Another program's change is where the next step starts, not a step.
        take_section(*base_, take_keyboard_snapshot(*keyboard_), section);
        return;
    }
    if (gathering_)
        return;
    gathering_ = true;
    QTimer::singleShot(0, this, guarded("KeyboardHistory::flush", [this] { flush(); }));
}

void KeyboardHistory::flush()
{
    if (!gathering_)
        return;
    gathering_ = false;
    if (!keyboard_ || !notifier_)
        return;
    const KeyboardSnapshot now = take_keyboard_snapshot(*keyboard_);
    SnapshotChange change = snapshot_change(*base_, now);
    *base_ = now;
    if (change.sections.empty())
        return;
    // A new step drops the steps that were undone.
    stack_.push(new Step(std::move(change)));
}

void KeyboardHistory::set_held(bool held)
{
    if (held == held_)
        return;
    held_ = held;
    emit state_changed();
}

bool KeyboardHistory::can_undo() const
{
    return !held_ && notifier_ && stack_.canUndo();
}

bool KeyboardHistory::can_redo() const
{
    return !held_ && notifier_ && stack_.canRedo();
}

QString KeyboardHistory::undo_text() const
{
    return can_undo() ? stack_.undoText() : QString();
}

QString KeyboardHistory::redo_text() const
{
    return can_redo() ? stack_.redoText() : QString();
}

void KeyboardHistory::undo()
{
    step(true);
}

void KeyboardHistory::redo()
{
    step(false);
}

void KeyboardHistory::step(bool back)
{
    flush();
    if (back ? !can_undo() : !can_redo())
        return;
    const auto* step = static_cast<const Step*>(stack_.command(back ? stack_.index() - 1 : stack_.index()));
    // What the writes notify is the step itself, not a new change: the next
    // change starts from what the keyboard holds afterwards, also when a
    // write failed part-way.
    try {
        apply_keyboard_snapshot(*keyboard_, back ? step->change().before : step->change().after);
    } catch (...) {
        *base_ = take_keyboard_snapshot(*keyboard_);
        gathering_ = false;
        throw;
    }
    *base_ = take_keyboard_snapshot(*keyboard_);
    gathering_ = false;
    if (back)
        stack_.undo();
    else
        stack_.redo();
}

} // namespace kelo
