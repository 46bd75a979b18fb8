#include "ui/https/https_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace kelo {

namespace {

QStringList module_folders()
{
    QStringList folders;
    folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KELO_MODULE_RELATIVE_DIR));
#ifdef KELO_BUILD_MODULE_DIR
    folders << QStringLiteral(KELO_BUILD_MODULE_DIR);
#endif
    return folders;
}

} // namespace

HttpsGetStart load_https_module(const QStringList& folders, QString& error)
{
    QStringList tried;
    for (const QString& folder : folders) {
        // QLibrary's destructor leaves the module loaded for the rest of
        // the run, which replies still on their way out at exit need.
        QLibrary library(QDir(folder).filePath(QStringLiteral("kelo_https")));
        if (!library.load()) {
            tried << library.errorString();
            continue;
        }
        const auto abi = reinterpret_cast<int (*)()>(library.resolve(HTTPS_GET_ABI_SYMBOL));
        const auto start = reinterpret_cast<HttpsGetStart>(library.resolve(HTTPS_GET_START_SYMBOL));
        if (!abi || !start || abi() != HTTPS_GET_ABI) {
            tried << QCoreApplication::translate("HttpsModule", "%1 belongs to another version of Kelo")
                         .arg(library.fileName());
            library.unload();
            continue;
        }
        error.clear();
        return start;
    }
    error = QCoreApplication::translate("HttpsModule", "Kelo's HTTPS module could not be loaded (%1).")
                .arg(tried.join(QStringLiteral("; ")));
    return nullptr;
}

HttpsGetStart https_get_start(QString& error)
{
    // The window's thread is the only caller; no lock needed.
    static HttpsGetStart start = nullptr;
    if (!start)
        start = load_https_module(module_folders(), error);
    else
        error.clear();
    return start;
}

} // namespace kelo
