/*
 * Fetches one https URL through a start function supplied by a loaded module and reports at most
 * one outcome. start() hooks the request's progress and done callbacks to this object and starts
 * the time limit. An answer with status 200 goes through on_done() to finished; errors, timeout,
 * oversize and cancelling go through fail() to failed. Both paths check ended_ and call stop()
 * before they emit.
 */
#include "ui/via_stack_download.h"

#include "core/devices/via_collection_cache.h"
#include "ui/https/https_loader.h"

namespace kelo {

ViaStackDownload::ViaStackDownload(QUrl url, int time_limit_ms, QObject* parent)
    : QObject(parent), url_(std::move(url)), time_limit_ms_(time_limit_ms)
{
    time_limit_.setSingleShot(true);
    connect(&time_limit_, &QTimer::timeout, this, [this] {
        // Dividing by 1000.0 keeps fractions: a limit of 1500 ms reads as 1.5 seconds.
        fail(tr("the server did not send the definitions within %1 seconds").arg(time_limit_ms_ / 1000.0));
    });
}

ViaStackDownload::~ViaStackDownload()
{
    stop(false);
}

void ViaStackDownload::start()
{
    if (get_ || ended_)
        return;
    if (url_.scheme() != QLatin1String("https")) {
        // The collection decides which definitions keyboards open with; it
        // is taken only from a server that proved who it is.
        QTimer::singleShot(0, this,
                           [this] { fail(tr("the address %1 is not an https address").arg(url_.toString())); });
        return;
    }
    QString error;
    const HttpsGetStart start_get = https_get_start(error);
    if (!start_get) {
        // Reported from the event loop, so the caller can still connect to failed after start()
        // returns.
        QTimer::singleShot(0, this, [this, error] { fail(error); });
        return;
    }
    HttpsGetCallbacks callbacks;
    callbacks.progress = [this](qint64 received, qint64 total) {
        // An announced total is enough to refuse the body early; an unknown total of -1 passes
        // this test.
        if (received > VIA_COLLECTION_FILE_MAX_BYTES || total > VIA_COLLECTION_FILE_MAX_BYTES) {
            fail(tr("the server sent more than %1 MiB, more than any collection holds")
                     .arg(VIA_COLLECTION_FILE_MAX_BYTES >> 20));
            return;
        }
        emit progress(received, total);
    };
    callbacks.done = [this](int status, QByteArray body, QString error) { on_done(status, body, error); };
    get_.reset(start_get(url_, std::move(callbacks)));
    time_limit_.start(time_limit_ms_);
}

void ViaStackDownload::cancel()
{
    // Set before fail() emits, so a slot on failed can already ask cancelled().
    if (!ended_)
        cancelled_ = true;
    fail(tr("cancelled"));
}

void ViaStackDownload::on_done(int status, const QByteArray& body, const QString& error)
{
    if (!get_ || ended_)
        return;
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    if (status != 200) {
        fail(tr("the server answered with HTTP status %1").arg(status));
        return;
    }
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

void ViaStackDownload::stop(bool from_callback)
{
    time_limit_.stop();
    if (!get_)
        return;
    get_->abort();
    if (from_callback) {
        // release() makes running() false at once but keeps the request alive until its callback
        // has returned. The timer has no context object, so the delete still happens if this
        // download is destroyed first.
        HttpsGet* get = get_.release();
        QTimer::singleShot(0, [get] { delete get; });
    } else {
        get_.reset();
    }
}

} // namespace kelo
