/*
 * Makes throwaway TLS certificates with the openssl command line tool and serves canned HTTP
 * answers over them on the loopback address. The certificates are made first and passed to the
 * server, which gives the server certificate and key to each socket it accepts. Status, body and
 * the answer switch are read when a request's headers are complete, so a test can change them
 * between requests.
 */
#include "ui/support/https_test_server.h"

#include "core/util/error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>

#include <memory>

namespace kelo::test {

namespace {

// Runs the tool in the folder, so the bare file names in the arguments land there. A failed start,
// a time-out, a crash or a non-zero exit code all throw, with what the tool wrote to standard
// error.
void openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("openssl %1 failed: %2")
                        .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError())));
}

QByteArray read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

} // namespace

TestCertificates make_test_certificates(const QString& folder, const QString& ca_name)
{
    QDir().mkpath(folder);
    // Shared by both key pairs; -nodes leaves the keys unencrypted, so no passphrase is asked for
    // here or when QSslKey loads them.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    openssl(folder,
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                            QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=") + ca_name, QStringLiteral("-addext"),
                            QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // This makes only a key and a signing request; the authority signs it in the x509 step below.
    openssl(folder,
            QStringList{QStringLiteral("req")} + ec +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                            QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    QFile extensions(QDir(folder).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        throw Error("cannot write server.ext");
    // Clients check the address they connect to against subjectAltName, so the IP must be listed
    // there and not just in the subject.
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl reads the file.
    extensions.close();
    openssl(folder,
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
             QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
             QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    TestCertificates out;
    out.ca = QSslCertificate(read(QDir(folder).filePath(QStringLiteral("ca.pem"))));
    out.server = QSslCertificate(read(QDir(folder).filePath(QStringLiteral("server.pem"))));
    out.server_key = QSslKey(read(QDir(folder).filePath(QStringLiteral("server.key"))), QSsl::Ec);
    // Qt's certificate and key constructors give null objects for data they cannot parse instead
    // of failing, so that is checked here.
    if (out.ca.isNull() || out.server.isNull() || out.server_key.isNull())
        throw Error("the test certificates do not load");
    return out;
}

HttpsTestServer::HttpsTestServer(const TestCertificates& certificates) : certificates_(certificates)
{
    // With no port given the system picks a free one, which url() reads back through serverPort().
    if (!listen(QHostAddress::LocalHost))
        throw Error(QStringLiteral("the test server cannot listen: ") + errorString());
}

QString HttpsTestServer::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void HttpsTestServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificates_.server);
    socket->setPrivateKey(certificates_.server_key);
    // Shared with the lambda so the bytes survive between readyRead signals, as a request may
    // arrive in pieces.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        request->append(socket->readAll());
        // An empty line ends the headers: after "GET / HTTP/1.1\r\n" alone the handler keeps
        // waiting.
        if (!request->contains("\r\n\r\n"))
            return;
        // Counted before the answer check, so requests left unanswered count too.
        ++requests;
        if (!answer)
            return;
        const QByteArray reason = status == 200 ? "OK" : "Not Found";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                      "\r\nContent-Type: application/json\r\n" + "Content-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Pending data is still written before the connection closes, and the disconnected signal
        // then deletes the socket.
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Comes after the certificate and key are set, because the handshake uses them.
    socket->startServerEncryption();
}

} // namespace kelo::test
