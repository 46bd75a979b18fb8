#pragma once

#include <QDir>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

namespace kelo::test {

// Things at a path that are not regular files, made in `dir`, as
// (what, path). A program must leave each of them as it is rather than put
// a file in its place.
struct NonRegularFile {
    const char* what;
    QString path;
    // The kind of file, as stat(2) tells it, to check it is still there.
    mode_t type;
};

inline mode_t file_type(const QString& path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

inline std::vector<NonRegularFile> non_regular_files(const QDir& dir)
{
    std::vector<NonRegularFile> out;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    if (mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
        out.push_back({"FIFO", fifo, S_IFIFO});
    // A character device of its own (as /dev/null) where the tests may make
    // one. Only a program without the right to replace /dev/null is shown
    // the real one: a regression must never cost the machine its /dev/null.
    const QString device = dir.filePath(QStringLiteral("null-device"));
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        out.push_back({"character device", device, S_IFCHR});
    else if (geteuid() != 0)
        out.push_back({"character device", QStringLiteral("/dev/null"), S_IFCHR});
    const QString folder = dir.filePath(QStringLiteral("folder"));
    if (QDir().mkpath(folder))
        out.push_back({"folder", folder, S_IFDIR});
    return out;
}

} // namespace kelo::test
