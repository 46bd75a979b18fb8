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
        // Certificates there: the handshake failed for another reason, which Qt's text names.
        {handshake, true, true, handshake},
        // Another failure says what it says, certificates or not.
        {"Connection refused", false, false, "Connection refused"},
        {"Connection refused", false, true, "Connection refused"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_error_text(c.error, c.handshake, c.have_cas), c.expected) << c.handshake << c.have_cas;
}

} // namespace
} // namespace kelo
