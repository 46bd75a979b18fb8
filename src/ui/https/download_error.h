#pragma once

#include <QCoreApplication>
#include <QString>

namespace kelo {

// The text of a failed download. A handshake that failed on a system with
// no CA certificates at all cannot have checked the server, and Qt's own
// text ("SSL handshake failed") does not say why: the missing package is
// named. Header-only: the HTTPS module and the program share no code.
inline QString download_error_text(const QString& error, bool ssl_handshake_failed, bool system_has_ca_certificates)
{
    if (!ssl_handshake_failed || system_has_ca_certificates)
        return error;
    return QCoreApplication::translate("HttpsGet",
                                       "%1: this system has no CA certificates to check the server with (install "
                                       "ca-certificates)")
        .arg(error);
}

} // namespace kelo
