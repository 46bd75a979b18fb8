#include "core/protocol/layout_backup.h"

#include "core/protocol/keyboard.h"
#include "core/util/error.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace kelo {

namespace {

const QString TIME_FORMAT = QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'");

// An automatic backup's name: "<UTC time>_<title>_<id>.klt". The time
// comes first, so names sort in the order the backups were made.
const QRegularExpression BACKUP_NAME(QStringLiteral("^\\d{8}T\\d{6}\\.\\d{3}Z_.*\\.klt$"));

QString file_name_part(const QString& text)
{
    QString part = text;
    part.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    part = part.mid(0, 60);
    while (part.startsWith(QLatin1Char('-')))
        part.remove(0, 1);
    while (part.endsWith(QLatin1Char('-')))
        part.chop(1);
    return part.isEmpty() ? QStringLiteral("keyboard") : part;
}

QString uid_part(const Keyboard& keyboard)
{
    if (!keyboard.keyboard_id)
        return QStringLiteral("no-id");
    return QStringLiteral("%1").arg(*keyboard.keyboard_id, 16, 16, QLatin1Char('0'));
}

// A name no file has yet: two backups within one millisecond take the next
// free millisecond, which keeps the order of the names.
QString free_backup_path(const QDir& dir, const QString& suffix)
{
    QDateTime when = QDateTime::currentDateTimeUtc();
    for (;;) {
        const QString path = dir.filePath(when.toString(TIME_FORMAT) + QLatin1Char('_') + suffix);
        if (!QFileInfo::exists(path))
            return path;
        when = when.addMSecs(1);
    }
}

void remove_old_backups(const QDir& dir)
{
    QStringList names = dir.entryList({QStringLiteral("*.klt")}, QDir::Files, QDir::Name);
    names = names.filter(BACKUP_NAME);
    for (int i = 0; i + AUTOMATIC_BACKUPS_KEPT < names.size(); ++i) {
        if (!QFile::remove(dir.filePath(names.at(i))))
            qWarning().noquote() << "cannot remove old automatic backup" << dir.filePath(names.at(i));
    }
}

} // namespace

QString automatic_backup_folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("backups"));
}

QString save_automatic_backup(const Keyboard& keyboard, const QString& title, const QString& folder)
{
    const QByteArray content = keyboard.save_layout();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("cannot create the backup folder %1").arg(folder));
    const QDir dir(folder);
    const QString path =
        free_backup_path(dir, file_name_part(title) + QLatin1Char('_') + uid_part(keyboard) + QStringLiteral(".klt"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Error(QStringLiteral("cannot write the automatic backup %1: %2").arg(path, file.errorString()));
    remove_old_backups(dir);
    qInfo().noquote() << QStringLiteral("saved automatic backup of the current layout to %1").arg(path);
    return path;
}

QString restore_layout_with_backup(Keyboard& keyboard, const nlohmann::ordered_json& document, const QString& title,
                                   const std::function<void(const QString& backup_path)>& on_backup,
                                   const QString& folder)
{
    keyboard.check_layout_document(document);
    const QString backup_path = save_automatic_backup(keyboard, title, folder);
    if (on_backup)
        on_backup(backup_path);
    keyboard.restore_layout_document(document);
    return backup_path;
}

} // namespace kelo
