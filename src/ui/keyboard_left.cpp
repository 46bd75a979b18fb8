#include "ui/keyboard_left.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_gone.h"
#include "core/protocol/keyboard_notifier.h"
#include "ui/editor_host.h"
#include "ui/message_box.h"
#include "ui/nested_wait.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace kelo {

void tell_keyboard_left(QWidget* parent, const KeyboardGone& error)
{
    if (error.take_notice())
        show_information(parent, QString(), error.message());
}

void show_failure(EditorHost& host, const std::exception& error)
{
    if (const auto* gone = dynamic_cast<const KeyboardGone*>(&error))
        tell_keyboard_left(nullptr, *gone);
    else
        host.show_error(QString::fromUtf8(error.what()));
}

void end_with_keyboard(QDialog* dialog, const Keyboard& keyboard)
{
    QObject::connect(&keyboard.notifier(), &KeyboardNotifier::left, dialog, [dialog, &keyboard] {
        // A dialog that has ended (and waits only for its deletion) waited for nothing: there is nothing to say.
        if (!dialog->isVisible())
            return;
        dialog->reject();
        try {
            keyboard.throw_if_gone();
        } catch (const KeyboardGone& gone) {
            // The keyboard leaves in the middle of the device list's update:
            // the notice waits for the event loop.
            NestedWait::when_idle(qApp, [gone] { tell_keyboard_left(nullptr, gone); });
        }
    });
}

} // namespace kelo
