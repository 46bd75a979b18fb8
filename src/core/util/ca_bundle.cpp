/*
 * Names a certificate-authority file in SSL_CERT_FILE when nothing else supplies one.
 * setup_ca_bundle() gathers the inputs and ca_bundle_to_set() decides, changing nothing itself; an
 * empty result leaves the environment as it was.
 */
#include "core/util/ca_bundle.h"

#include <QDir>
#include <QFileInfo>

namespace kelo {

QStringList system_ca_files()
{
#if defined(Q_OS_WIN) || defined(Q_OS_WASM)
    // The platform keeps its authorities in a store, not in a file.
    return {};
#else
    return {
        QStringLiteral("/etc/ssl/certs/ca-certificates.crt"), // Debian, Ubuntu, Arch
        QStringLiteral("/etc/pki/tls/certs/ca-bundle.crt"),   // Fedora, RHEL
        QStringLiteral("/etc/ssl/ca-bundle.pem"),             // openSUSE
        QStringLiteral("/etc/ssl/cert.pem"),                  // macOS, Alpine
    };
#endif
}

QString ca_bundle_to_set(bool variable_set, const QStringList& system_files, const QStringList& bundles)
{
    if (variable_set)
        return {};
    // Where the system list is empty, as on Windows, only the variable can keep a bundle from
    // being chosen.
    for (const QString& file : system_files) {
        if (QFileInfo(file).isFile())
            return {};
    }
    for (const QString& bundle : bundles) {
        if (QFileInfo(bundle).isFile())
            return bundle;
    }
    return {};
}

void setup_ca_bundle(const QString& program_dir)
{
    QDir dir(program_dir);
    // A variable that is set but empty counts as not set.
    QString bundle = ca_bundle_to_set(
        !qEnvironmentVariableIsEmpty("SSL_CERT_FILE"), system_ca_files(),
        {dir.filePath(QStringLiteral("cacert.pem")), dir.filePath(QStringLiteral("../share/kelo/cacert.pem"))});
    // An absolute path stays valid if the working directory changes later.
    if (!bundle.isEmpty())
        qputenv("SSL_CERT_FILE", QDir::toNativeSeparators(QFileInfo(bundle).absoluteFilePath()).toLocal8Bit());
}

} // namespace kelo
