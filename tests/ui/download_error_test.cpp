#include "ui/https/download_error.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

TEST(DownloadErrorText, NamesTheMissingCertificatesOnlyWhenTheyAreTheCause)
{
    struct Case {
        QString error;
        bool handshake;
        bool have_cas;
        QString expected;
    };
    const QString handshake = QStringLiteral("SSL handshake failed");
    const std::vector<Case> cases = {
        {handshake, true, false,
         "SSL handshake failed: this system has no CA certificates to check the server with (install "
         "ca-certificates)"},
        // Certificates there and no certificate problem heard: Qt's text is all there is.
        {handshake, true, true, handshake},
        // Another failure says what it says, certificates or not.
        {"Connection refused", false, false, "Connection refused"},
        {"Connection refused", false, true, "Connection refused"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_error_text(c.error, c.handshake, c.have_cas), c.expected) << c.handshake << c.have_cas;
}

TEST(DownloadErrorText, NamesTheCertificateProblemsTheHandshakeMet)
{
    struct Case {
        bool have_cas;
        QStringList problems;
        QString expected;
    };
    const QString handshake = QStringLiteral("SSL handshake failed");
    const QString not_yet_valid = QStringLiteral("The certificate is not yet valid");
    const QString other_host =
        QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    const std::vector<Case> cases = {
        {true, {not_yet_valid}, "SSL handshake failed: The certificate is not yet valid"},
        {true,
         {not_yet_valid, other_host},
         "SSL handshake failed: The certificate is not yet valid; The host name did not match any of the valid "
         "hosts for this certificate"},
        // Without any CA certificate every server is unknown: the missing package is the cause to name.
        {false,
         {QStringLiteral("The issuer certificate of a locally looked up certificate could not be found")},
         "SSL handshake failed: this system has no CA certificates to check the server with (install "
         "ca-certificates)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_error_text(handshake, true, c.have_cas, c.problems), c.expected) << c.expected.toStdString();
    // A failure that is not the handshake's keeps its own words.
    EXPECT_EQ(download_error_text(QStringLiteral("Connection refused"), false, true, {not_yet_valid}),
              QStringLiteral("Connection refused"));
}

} // namespace
} // namespace kelo
