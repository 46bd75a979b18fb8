#pragma once

#include <QString>
#include <QStringList>

namespace kelo {

// Certificate-authority files that the platform's TLS set-up reads by
// default, where a platform has one.
QStringList system_ca_files();

// The certificate-authority file to name in SSL_CERT_FILE, or an empty text
// when nothing needs setting: the variable is set already, one of
// `system_files` exists, or none of `bundles` (the bundles shipped with the
// program, in order of preference) exists.
QString ca_bundle_to_set(bool variable_set, const QStringList& system_files, const QStringList& bundles);

// Points SSL_CERT_FILE at the bundle shipped with the program ("cacert.pem"
// beside the executable, or in ../share/kelo) when the platform names no
// certificate-authority file, so that downloads over TLS can verify servers.
void setup_ca_bundle(const QString& program_dir);

} // namespace kelo
