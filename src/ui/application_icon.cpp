#include "ui/application_icon.h"

#include "ui/product.h"

#include <QStandardPaths>
#include <QString>

namespace kelo {

QIcon application_icon()
{
    const QString name = QString::fromLatin1(DESKTOP_APP_ID);
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    // Without a desktop session Qt may know no icon theme at all; the pictures the package installs in the hicolor
    // folders are then taken from the data folders directly.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStandardPaths::locate(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name));
        if (!file.isEmpty())
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}

} // namespace kelo
