// The HTTPS module: the only code of the program that links Qt Network.

#include "ui/https/download_error.h"
#include "ui/https/https_get.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QStringList>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslError>
#endif

namespace {

class QtHttpsGet final : public kelo::HttpsGet {
public:
    QtHttpsGet(const QUrl& url, kelo::HttpsGetCallbacks callbacks) : callbacks_(std::move(callbacks))
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        reply_ = manager_.get(request);
        QObject::connect(reply_, &QNetworkReply::downloadProgress, &context_, [this](qint64 received, qint64 total) {
            if (callbacks_.progress)
                callbacks_.progress(received, total);
        });
        QObject::connect(reply_, &QNetworkReply::finished, &context_, [this] { on_finished(); });
#if QT_CONFIG(ssl)
        // Heard before finished; the handshake then fails with a text that names none of them.
        QObject::connect(reply_, &QNetworkReply::sslErrors, &context_, [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                certificate_problems_ << error.errorString();
        });
#endif
    }

    ~QtHttpsGet() override
    {
        abort();
        delete reply_;
    }

    void abort() override
    {
        // Disconnect first: QNetworkReply::abort() emits finished, and
        // nobody may hear it any more.
        QObject::disconnect(reply_, nullptr, &context_, nullptr);
        reply_->abort();
    }

private:
    void on_finished()
    {
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply_->error() != QNetworkReply::NoError) {
            const bool handshake = reply_->error() == QNetworkReply::SslHandshakeFailedError;
#if QT_CONFIG(ssl)
            const bool have_cas = !handshake || !QSslConfiguration::systemCaCertificates().isEmpty();
#else
            const bool have_cas = true;
#endif
            callbacks_.done(
                status, {},
                kelo::download_error_text(reply_->errorString(), handshake, have_cas, certificate_problems_));
            return;
        }
        callbacks_.done(status, reply_->readAll(), {});
    }

    kelo::HttpsGetCallbacks callbacks_;
    QNetworkAccessManager manager_;
    // Receiver of the reply's signals, so they end with this object.
    QObject context_;
    QNetworkReply* reply_;
    QStringList certificate_problems_;
};

} // namespace

extern "C" Q_DECL_EXPORT int kelo_https_get_abi()
{
    return kelo::HTTPS_GET_ABI;
}

extern "C" Q_DECL_EXPORT kelo::HttpsGet* kelo_https_get_start(const QUrl& url, kelo::HttpsGetCallbacks callbacks)
{
    return new QtHttpsGet(url, std::move(callbacks));
}
