/*
 * Words the message for an unplugged keyboard and lets errors that share one flag be reported
 * once: the first to ask gets true and sets the flag for the rest.
 */
#include "core/protocol/keyboard_gone.h"

#include <QCoreApplication>

#include <utility>

namespace kelo {

namespace {

QString gone_message(const QString& name)
{
    const QString who = name.isEmpty() ? QCoreApplication::translate("MainWindow", "The keyboard") : name;
    return QCoreApplication::translate("MainWindow", "%1 was unplugged, so nothing was written to it.").arg(who);
}

} // namespace

KeyboardGone::KeyboardGone(const QString& name, std::shared_ptr<bool> told)
    : Error(gone_message(name)), told_(std::move(told))
{
}

bool KeyboardGone::take_notice() const
{
    // A null flag counts as already told.
    if (!told_ || *told_)
        return false;
    *told_ = true;
    return true;
}

} // namespace kelo
