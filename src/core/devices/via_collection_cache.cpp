#include "core/devices/via_collection_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace kelo {

namespace {

// The names the window runs under; the cache folder is derived from them.
constexpr char WINDOW_APPLICATION_NAME[] = "Kelo";

} // namespace

QString window_cache_path()
{
    // The platform's cache location follows the running program's names, so
    // they are those of the window for the time of the look-up.
    const QString application = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QLatin1String(WINDOW_APPLICATION_NAME));
    QCoreApplication::setOrganizationName(QString());
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QCoreApplication::setApplicationName(application);
    QCoreApplication::setOrganizationName(organization);
    return path;
}

QString cached_via_collection_file()
{
    return QDir(window_cache_path()).filePath(QLatin1String(VIA_COLLECTION_CACHE_FILE));
}

} // namespace kelo
