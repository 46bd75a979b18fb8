#include "core/protocol/layout_backup.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_gone.h"
#include "core/protocol/keyboard_id.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/private_file.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace kelo {

namespace {

const QString TIME_FORMAT = QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'");

// An automatic backup's name: "<UTC time>_<title>_<id>.klt". The time
// comes first, so names sort in the order the backups were made. The id is
// written as the keyboard information shows it (older backups have it in
// 16 lower-case digits; both name the same keyboard), or "no-id" for a
// keyboard without one; such keyboards are told apart by their title as
// well.
const QRegularExpression
    BACKUP_NAME(QStringLiteral("^\\d{8}T\\d{6}\\.\\d{3}Z_((.*)_([0-9A-Fa-f]{8,16}|no-id))\\.klt$"));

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
    if (!keyboard.keyboard_id())
        return QStringLiteral("no-id");
    return keyboard_id_text(*keyboard.keyboard_id());
}

// Which keyboard a backup name belongs to; empty for a name that is not an
// automatic backup's.
QString keyboard_of(const QString& name)
{
    const QRegularExpressionMatch match = BACKUP_NAME.match(name);
    if (!match.hasMatch())
        return {};
    if (match.captured(3) == QLatin1String("no-id"))
        return match.captured(1);
    return keyboard_id_text(parse_keyboard_id(match.captured(3)).value_or(0));
}

// The automatic backups of the keyboard named by `name_suffix`
// ("<title>_<id>"), oldest first.
QStringList backups_of(const QDir& dir, const QString& name_suffix)
{
    const QString key = keyboard_of(QStringLiteral("00000000T000000.000Z_") + name_suffix + QStringLiteral(".klt"));
    QStringList names;
    for (const QString& name : dir.entryList({QStringLiteral("*.klt")}, QDir::Files, QDir::Name)) {
        if (keyboard_of(name) == key)
            names << name;
    }
    return names;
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

void remove_old_backups(const QDir& dir, const QStringList& oldest_first)
{
    for (int i = 0; i + AUTOMATIC_BACKUPS_KEPT < oldest_first.size(); ++i) {
        if (!QFile::remove(dir.filePath(oldest_first.at(i))))
            qWarning().noquote() << "cannot remove old automatic backup" << dir.filePath(oldest_first.at(i));
    }
}

// The newest backup of the keyboard when it holds exactly `content`.
std::optional<QString> identical_newest(const QDir& dir, const QStringList& oldest_first, const QByteArray& content)
{
    if (oldest_first.isEmpty())
        return std::nullopt;
    const QString path = dir.filePath(oldest_first.last());
    try {
        if (read_input_file(path, content.size(), "this backup") == content)
            return path;
    } catch (const Error&) {
        // Unreadable or of another size: a new backup is written.
    }
    return std::nullopt;
}

// A shell word for `text`: as it is when it needs no quoting.
QString shell_quoted(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

RestoreInterruptedError::RestoreInterruptedError(const QString& cause, const QString& backup_path)
    : Error(cause + QStringLiteral("\nThe restore stopped part-way: the keyboard holds part of the layout file. The "
                                   "automatic backup %1 holds its layout from before the restore; to put it back, "
                                   "load that file with \"Load saved layout...\" or run: %2")
                        .arg(backup_path, restore_backup_command(backup_path))),
      cause_(cause), backup_path_(backup_path)
{
}

QString restore_backup_command(const QString& backup_path)
{
    return QStringLiteral("kelo-cli restore ") + shell_quoted(backup_path);
}

QString automatic_backup_folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("backups"));
}

QString save_automatic_backup(const Keyboard& keyboard, const QString& title, const QString& folder)
{
    const QByteArray content = save_layout(keyboard);
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("cannot create the backup folder %1").arg(folder));
    const QDir dir(folder);
    const QString suffix = file_name_part(title) + QLatin1Char('_') + uid_part(keyboard);
    const QStringList before = backups_of(dir, suffix);
    if (const std::optional<QString> same = identical_newest(dir, before, content)) {
        qInfo().noquote() << QStringLiteral("the automatic backup %1 already holds the current layout").arg(*same);
        return *same;
    }
    const QString path = free_backup_path(dir, suffix + QStringLiteral(".klt"));
    try {
        write_private_file(path, content);
        // What a restore of the backup would read: the backup must be one.
        parse_layout_file(read_input_file(path, LAYOUT_FILE_MAX_BYTES, "a layout file"));
    } catch (const Error& e) {
        QFile::remove(path);
        throw Error(QStringLiteral("the automatic backup could not be saved, so nothing was written to the "
                                   "keyboard: %1")
                        .arg(e.message()));
    }
    remove_old_backups(dir, backups_of(dir, suffix));
    qInfo().noquote() << QStringLiteral("saved automatic backup of the current layout to %1").arg(path);
    return path;
}

RestoreOutcome restore_layout_with_backup(Keyboard& keyboard, const nlohmann::ordered_json& document,
                                          const QString& title,
                                          const std::function<void(const QString& backup_path)>& on_backup,
                                          const QString& folder, const std::function<bool(int, int)>& progress)
{
    // The backup and the comparisons of the restore are made with what the
    // keyboard holds, not with what this program last saw of it.
    reread_layout_sections(keyboard);
    QStringList notices = layout_restore_notices(keyboard, document);
    const QString backup_path = save_automatic_backup(keyboard, title, folder);
    if (on_backup)
        on_backup(backup_path);
    try {
        restore_layout_document(keyboard, document, progress);
        // Read back: only what the keyboard holds afterwards counts as
        // restored.
        QStringList not_held = reread_layout_sections(keyboard);
        return {backup_path, std::move(notices), std::move(not_held)};
    } catch (const KeyboardGone&) {
        // Nothing can be put back onto a keyboard that is not there.
        throw;
    } catch (const Error& e) {
        throw RestoreInterruptedError(e.message(), backup_path);
    }
}

} // namespace kelo
