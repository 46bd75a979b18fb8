#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <functional>

namespace kelo {

class Keyboard;

// How many automatic backups are kept; older ones are removed.
inline constexpr int AUTOMATIC_BACKUPS_KEPT = 20;

// The folder automatic backups go to: "backups" in the per-user
// application-local data folder.
QString automatic_backup_folder();

// Keeps the keyboard's current layout (save_layout) as a new ".klt" file in
// `folder`, named after the UTC time, the keyboard's `title` and its id, so
// that a restore that stops half-way can be undone by restoring that file.
// Removes the oldest automatic backups beyond AUTOMATIC_BACKUPS_KEPT (only
// files named like automatic backups; nothing else in the folder is
// touched), logs "saved automatic backup of the current layout to <path>"
// and returns the path. Throws kelo::Error when the file cannot be written.
QString save_automatic_backup(const Keyboard& keyboard, const QString& title,
                              const QString& folder = automatic_backup_folder());

// The restore the program's commands use: checks the whole document first
// (nothing is written, and no backup made, for a malformed one), writes the
// automatic backup and hands its path to `on_backup` (may be empty), then
// restores the document onto the keyboard. Returns the backup's path.
// Errors of the restore leave what was written, and the backup stays to
// undo it.
QString restore_layout_with_backup(Keyboard& keyboard, const nlohmann::ordered_json& document, const QString& title,
                                   const std::function<void(const QString& backup_path)>& on_backup = {},
                                   const QString& folder = automatic_backup_folder());

} // namespace kelo
