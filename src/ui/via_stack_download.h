#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "ui/https/https_get.h"

#include <memory>

namespace kelo {

// How long the whole download may take before it is given up.
inline constexpr int VIA_STACK_DOWNLOAD_TIME_LIMIT_MS = 120000;

// One download of the VIA definition collection: a single HTTPS GET whose
// whole body is handed over once it arrived. It runs on the event loop, so
// the window keeps working, reports its progress, can be cancelled, and ends
// exactly once: with finished(body), or with failed(message) on a network,
// TLS or HTTP error, a body larger than any collection, the time limit, or
// cancel(). The server's certificate is checked against the certificate
// authorities the process trusts (the system's). The HTTPS itself is done by
// a module loaded on the first download (ui/https).
//
//     auto* download = new ViaStackDownload(url, VIA_STACK_DOWNLOAD_TIME_LIMIT_MS, this);
//     connect(download, &ViaStackDownload::finished, ...);
//     download->start();
//
// Delete it with deleteLater() from its own signals.
class ViaStackDownload : public QObject {
    Q_OBJECT
public:
    ViaStackDownload(QUrl url, int time_limit_ms, QObject* parent = nullptr);
    ~ViaStackDownload() override;

    void start();
    // Ends the download with failed("cancelled"); nothing after it ended.
    void cancel();
    bool running() const { return get_ != nullptr; }
    // The download ended through cancel().
    bool cancelled() const { return cancelled_; }

signals:
    // Bytes received so far and the whole size (-1 while unknown).
    void progress(qint64 received, qint64 total);
    void finished(QByteArray body);
    void failed(QString message);

private:
    void on_done(int status, const QByteArray& body, const QString& error);
    void fail(const QString& message);
    // `from_callback`: called while the request may be emitting, so the
    // request is silenced now and destroyed from the event loop.
    void stop(bool from_callback = true);

    QUrl url_;
    int time_limit_ms_;
    std::unique_ptr<HttpsGet> get_;
    QTimer time_limit_;
    bool ended_ = false;
    bool cancelled_ = false;
};

} // namespace kelo
