#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kelo::test {

// A certificate authority and a server certificate for 127.0.0.1 it signed,
// made with the openssl tool in a folder of their own.
struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey server_key;
};

// Makes a new authority and server certificate; throws kelo::Error when the
// openssl tool fails.
TestCertificates make_test_certificates(const QString& folder, const QString& ca_name);

// An HTTPS server on 127.0.0.1 for tests: every GET is answered with the
// status and body set, or not at all (`answer` false), over TLS with the
// given certificate.
class HttpsTestServer : public QTcpServer {
public:
    explicit HttpsTestServer(const TestCertificates& certificates);

    // An https address on this server.
    QString url(const QString& path = QStringLiteral("/via_keyboard_stack.json")) const;

    int status = 200;
    QByteArray body;
    bool answer = true;
    int requests = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TestCertificates certificates_;
};

} // namespace kelo::test
