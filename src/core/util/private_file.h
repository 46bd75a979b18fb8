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
void write_private_file(const QString& path, const QByteArray& content);

} // namespace kelo
