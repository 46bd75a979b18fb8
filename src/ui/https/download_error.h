#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kelo {

// The text of a failed download. Qt's own text of a failed handshake ("SSL
// handshake failed") does not say why, so the reason is added: on a system
// with no CA certificates at all the server cannot have been checked, and
// the missing package is named; otherwise the certificate problems the
// handshake met (an unknown issuer, a certificate not yet valid on a clock
// that is wrong, another host's name) are listed. Header-only: the HTTPS
// module and the program share no code.
inline QString download_error_text(const QString& error, bool ssl_handshake_failed, bool system_has_ca_certificates,
                                   const QStringList& certificate_problems = {})
{
    if (!ssl_handshake_failed)
        return error;
    if (!system_has_ca_certificates)
        return QCoreApplication::translate("HttpsGet",
                                           "%1: this system has no CA certificates to check the server with (install "
                                           "ca-certificates)")
            .arg(error);
    if (certificate_problems.isEmpty())
        return error;
    return QStringLiteral("%1: %2").arg(error, certificate_problems.join(QStringLiteral("; ")));
}

} // namespace kelo
