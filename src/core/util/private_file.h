#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

// Writes `content` as the whole of the file at `path`, readable and writable
// by the user only (layout files and backups hold macros, and macros often
// hold passwords). The file is replaced in one step: it is written beside
// its final name, every write and the final flush are checked (a full disk
// must not leave an empty or cut file that looks complete), and only then
// does it take the name. The file is then read back and compared with
// `content`. Throws kelo::Error "cannot write <path>: <reason>"; on failure
// an older file of that name is left as it was.
// Refuses a target that is not a file (a FIFO, a device, a socket or a
// folder) before anything is written: it must be left as it is, not
// replaced by a file of that name.
void write_private_file(const QString& path, const QByteArray& content);

// Throws kelo::Error "cannot write <path>: it is not a regular file ..."
// when something other than a regular file (or a link to one) is at
// `path`; a path where nothing is yet passes. Every command that writes a
// file the user named asks this first.
void check_regular_file_target(const QString& path);

} // namespace kelo
