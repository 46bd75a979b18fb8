#include "core/util/application_identity.h"

#include <QCoreApplication>

namespace kelo {

QString application_version()
{
    // Defined by the build from the project's version: it is stated once.
    return QStringLiteral(KELO_VERSION);
}

void set_application_identity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(APPLICATION_NAME));
    QCoreApplication::setApplicationVersion(application_version());
    QCoreApplication::setOrganizationName(QString());
}

} // namespace kelo
