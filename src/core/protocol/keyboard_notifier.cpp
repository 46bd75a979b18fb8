#include "core/protocol/keyboard_notifier.h"

#include <QtGlobal>

namespace kelo {

void KeyboardNotifier::notify(KeyboardSection section)
{
    if (batch_depth_ > 0) {
        pending_.insert(section);
        return;
    }
    emit changed(section);
}

KeyboardNotifier::Batch::Batch(KeyboardNotifier& notifier) : notifier_(notifier)
{
    ++notifier_.batch_depth_;
}

KeyboardNotifier::Batch::~Batch()
{
    if (--notifier_.batch_depth_ > 0)
        return;
    std::set<KeyboardSection> sections;
    sections.swap(notifier_.pending_);
    if (sections.count(KeyboardSection::Reload))
        sections = {KeyboardSection::Reload};
    // Slots must not throw (see the class comment); this destructor may run
    // while an error leaves the batched operation, so an error here would end
    // the program.
    try {
        for (const KeyboardSection section : sections)
            emit notifier_.changed(section);
    } catch (...) {
        qWarning("a slot of the keyboard notifier raised an error; it was dropped");
    }
}

} // namespace kelo
