#include "ui/via_stack_download.h"

#include "core/devices/via_collection_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kelo {

ViaStackDownload::ViaStackDownload(QUrl url, int time_limit_ms, QObject* parent)
    : QObject(parent), url_(std::move(url)), time_limit_ms_(time_limit_ms), manager_(new QNetworkAccessManager(this))
{
    time_limit_.setSingleShot(true);
    connect(&time_limit_, &QTimer::timeout, this, [this] {
        fail(tr("the server did not send the definitions within %1 seconds").arg(time_limit_ms_ / 1000.0));
    });
}

ViaStackDownload::~ViaStackDownload()
{
    stop();
}

void ViaStackDownload::start()
{
    if (reply_ || ended_)
        return;
    if (url_.scheme() != QLatin1String("https")) {
        // The collection decides which definitions keyboards open with; it
        // is taken only from a server that proved who it is.
        QTimer::singleShot(0, this, [this] { fail(tr("the address %1 is not an https address").arg(url_.toString())); });
        return;
    }
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > VIA_COLLECTION_FILE_MAX_BYTES || total > VIA_COLLECTION_FILE_MAX_BYTES) {
            fail(tr("the server sent more than %1 MiB, more than any collection holds")
                     .arg(VIA_COLLECTION_FILE_MAX_BYTES >> 20));
            return;
        }
        emit progress(received, total);
    });
    connect(reply_, &QNetworkReply::finished, this, &ViaStackDownload::on_reply_finished);
    time_limit_.start(time_limit_ms_);
}

void ViaStackDownload::cancel()
{
    if (!ended_)
        cancelled_ = true;
    fail(tr("cancelled"));
}

void ViaStackDownload::on_reply_finished()
{
    if (!reply_ || ended_)
        return;
    if (reply_->error() != QNetworkReply::NoError) {
        fail(reply_->errorString());
        return;
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        fail(tr("the server answered with HTTP status %1").arg(status));
        return;
    }
    const QByteArray body = reply_->readAll();
    stop();
    ended_ = true;
    emit finished(body);
}

void ViaStackDownload::fail(const QString& message)
{
    if (ended_)
        return;
    stop();
    ended_ = true;
    emit failed(message);
}

void ViaStackDownload::stop()
{
    time_limit_.stop();
    if (QNetworkReply* reply = std::exchange(reply_, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace kelo
