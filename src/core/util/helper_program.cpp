#include "core/util/helper_program.h"

#include <QDir>
#include <QFileInfo>

namespace kelo {

QString helper_program(const QString& program_file, const QString& name)
{
    const QDir folder = QFileInfo(program_file).absoluteDir();
    for (const QString& helper : {folder.filePath(name), folder.filePath(QStringLiteral("../libexec/kelo/") + name)}) {
        const QFileInfo info(helper);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

} // namespace kelo
