/*
 * Wraps event delivery so that an exception thrown by a handler is reported with the event's type
 * and its receiver's class and object name.
 */
#include "ui/kelo_application.h"

#include "ui/uncaught_hook.h"

#include <QEvent>
#include <QMetaEnum>

namespace kelo {

namespace {

QString delivery_context(const QObject* receiver, const QEvent* event)
{
    // valueToKey() gives null for numbers outside the enum, such as registered custom events,
    // which are then shown as a number.
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    QString text = QStringLiteral("while delivering ") +
                   (type ? QString::fromLatin1(type) : QStringLiteral("event %1").arg(int(event->type())));
    if (receiver) {
        text += QStringLiteral(" to ") + QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            text += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    }
    return text;
}

} // namespace

KeloApplication::KeloApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool KeloApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_current_exception(delivery_context(receiver, event));
        // The event counts as not handled.
        return false;
    }
}

} // namespace kelo
