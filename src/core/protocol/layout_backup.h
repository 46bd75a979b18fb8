#pragma once

#include "core/util/error.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelo {

class Keyboard;

// How many automatic backups are kept per keyboard; older ones of that
// keyboard are removed.
inline constexpr int AUTOMATIC_BACKUPS_KEPT = 20;

// The folder automatic backups go to: "backups" in the per-user
// application-local data folder.
QString automatic_backup_folder();

// Keeps the keyboard's current layout (save_layout) as a new ".klt" file in
// `folder`, named after the UTC time, the keyboard's `title` and its id, so
// that a restore that stops half-way can be undone by restoring that file.
// When the keyboard's newest backup already holds exactly this layout, no
// new file is made and that backup's path is returned (retrying a restore
// must not push out the backup taken before the first attempt). The file is
// private to the user, written completely or not at all, read back and
// parsed as a layout file. Removes the keyboard's oldest automatic backups
// beyond AUTOMATIC_BACKUPS_KEPT (another keyboard's backups, and files not
// named like automatic backups, are never touched), logs "saved automatic
// backup of the current layout to <path>" and returns the path. Throws
// kelo::Error "the automatic backup could not be saved, so nothing was
// written to the keyboard: <reason>" when the file cannot be written.
QString save_automatic_backup(const Keyboard& keyboard, const QString& title,
                              const QString& folder = automatic_backup_folder());

// The command that writes the backup at `backup_path` back to its keyboard.
QString restore_backup_command(const QString& backup_path);

// A restore that failed after it began writing: the keyboard holds part of
// the file. The message is the cause's, followed by where the layout from
// before the restore is and how to put it back.
class RestoreInterruptedError : public Error {
public:
    RestoreInterruptedError(const QString& cause, const QString& backup_path);
    const QString& cause() const { return cause_; }
    const QString& backup_path() const { return backup_path_; }

private:
    QString cause_;
    QString backup_path_;
};

struct RestoreOutcome {
    QString backup_path;
    // What the restore did not take as the file has it (see
    // layout_restore_notices); empty when it took everything.
    QStringList notices;
    // The layout-file members in which the keyboard, read back after the
    // restore, does not hold what was written (a keyboard that answered a
    // write without keeping it); empty when it holds everything.
    QStringList not_held;
};

// The restore the program's commands use: reads the keyboard's sections
// again (reread_layout_sections), checks the whole document (nothing is
// written, and no backup made, for a malformed one), writes the
// automatic backup and hands its path to `on_backup` (may be empty), then
// restores the document onto the keyboard and reads it back
// (RestoreOutcome::not_held). Nothing is written to the
// keyboard unless the backup is complete. An error of the restore itself
// leaves what was written and ends in RestoreInterruptedError naming the
// backup that undoes it.
// `progress` follows the restore and can stop it between writes (see
// restore_layout_document); a restore stopped so names the backup too.
RestoreOutcome restore_layout_with_backup(Keyboard& keyboard, const nlohmann::ordered_json& document,
                                          const QString& title,
                                          const std::function<void(const QString& backup_path)>& on_backup = {},
                                          const QString& folder = automatic_backup_folder(),
                                          const std::function<bool(int done, int total)>& progress = {});

} // namespace kelo
