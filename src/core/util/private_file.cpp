#include "core/util/private_file.h"

#include "core/util/error.h"
#include "core/util/input_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace kelo {

namespace {

[[noreturn]] void write_failed(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("cannot write %1: %2").arg(path, reason));
}

} // namespace

void check_regular_file_target(const QString& path)
{
    const QFileInfo target(path);
    // A link is judged by what it leads to; a link that leads nowhere makes
    // a new file.
    if (!target.exists() || target.isFile())
        return;
    write_failed(path, QStringLiteral("it is not a regular file (a device, a pipe, a socket or a folder), so it is "
                                      "left as it is; choose a file name instead"));
}

void write_private_file(const QString& path, const QByteArray& content)
{
    check_regular_file_target(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        write_failed(path, file.errorString());
    // Before any content reaches the disk, so the file is never readable by
    // others, not even for a moment.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        write_failed(path, QStringLiteral("cannot make the file private: ") + file.errorString());
    if (file.write(content) != content.size())
        write_failed(path, file.errorString());
    // commit() does not report a failure of the last flush of the write
    // buffer (Qt 5.15): a full disk would give a committed file that is
    // empty or cut. Flushing first makes that failure visible here.
    if (!file.flush())
        write_failed(path, file.errorString());
    if (file.size() != content.size())
        write_failed(path, QStringLiteral("%1 of %2 bytes were written").arg(file.size()).arg(content.size()));
    if (!file.commit())
        write_failed(path, file.errorString());
    QByteArray written;
    try {
        written = read_input_file(path, content.size(), "the file just written");
    } catch (const Error& e) {
        write_failed(path, QStringLiteral("the file cannot be read back: ") + e.message());
    }
    if (written != content)
        write_failed(path, QStringLiteral("the file reads back as %1 bytes that differ from the %2 written")
                               .arg(written.size())
                               .arg(content.size()));
}

} // namespace kelo
