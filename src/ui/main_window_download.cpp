// "Download VIA definitions": the collection comes over HTTPS in the
// background and replaces the one in use, and the cache, only once it parsed.

#include "core/devices/autorefresh.h"
#include "core/devices/via_collection_cache.h"
#include "core/util/error.h"
#include "core/util/private_file.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/product.h"
#include "ui/uncaught_hook.h"
#include "ui/via_stack_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QProgressDialog>
#include <QStatusBar>

namespace kelo {

namespace {

// Fetches the VIA definition collection and swaps it in without stopping the window.
// load_via_stack_json creates a download and its progress dialog together, and the download ends
// in one of two handlers, for success or for failure. Both handlers first call
// end_via_stack_download, which clears the two shared pointers so that another download can start.
// Only a body that load_via_stack accepts is written to the cache file.
QString tr_main(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

void MainWindow::load_via_stack_json()
{
    // The download and its dialog are created and cleared together, so a non-null download means
    // that the dialog pointer can be used here too.
    if (via_download_) {
        // One download at a time; the running one shows itself again.
        via_download_progress_->show();
        return;
    }
    const QUrl url(
        settings_.value(QStringLiteral("via_definitions_url"), QString::fromLatin1(VIA_STACK_URL)).toString());
    via_download_ = new ViaStackDownload(url, download_time_limit_ms_, this);
    // Not modal: the window goes on working while the definitions come.
    via_download_progress_ =
        new QProgressDialog(tr_main("Downloading VIA definitions..."), tr_main("Cancel"), 0, 0, this);
    // The range of 0 to 0 makes the bar a busy indicator until a total size is known.
    via_download_progress_->setWindowModality(Qt::NonModal);
    // Without these two settings the dialog would reset and hide itself once the value reached the
    // maximum, before the finished or failed handler has run.
    via_download_progress_->setAutoClose(false);
    via_download_progress_->setAutoReset(false);
    via_download_progress_->setMinimumDuration(0);
    connect(via_download_progress_, &QProgressDialog::canceled, via_download_, &ViaStackDownload::cancel);
    connect(via_download_, &ViaStackDownload::progress, via_download_progress_, [this](qint64 received, qint64 total) {
        // In KiB: the dialog counts in int.
        if (total > 0)
            via_download_progress_->setMaximum(static_cast<int>(total >> 10));
        // Shifting by 10 divides by 1024: 1572864 of 3145728 bytes shows as 1536 of 3072. Without
        // a positive total the maximum stays 0 and the bar stays busy.
        via_download_progress_->setValue(static_cast<int>(received >> 10));
    });
    ViaStackDownload* download = via_download_;
    connect(via_download_, &ViaStackDownload::finished, this,
            guarded("MainWindow::on_via_stack_downloaded",
                    [this](const QByteArray& body) { on_via_stack_downloaded(body); }));
    connect(via_download_, &ViaStackDownload::failed, this,
            guarded("MainWindow::on_via_stack_download_failed", [this, download](const QString& message) {
                on_via_stack_download_failed(message, download->cancelled());
            }));
    via_download_progress_->show();
    // Started last, so that no signal can come before its handler is connected.
    via_download_->start();
}

void MainWindow::end_via_stack_download()
{
    if (via_download_progress_) {
        // Hidden rather than closed, because closing a QProgressDialog emits canceled, which is
        // connected to the download.
        via_download_progress_->hide();
        via_download_progress_->deleteLater();
        via_download_progress_ = nullptr;
    }
    if (via_download_) {
        // This runs inside a signal of the download itself, so the object may only be deleted
        // later, from the event loop.
        via_download_->deleteLater();
        via_download_ = nullptr;
    }
}

void MainWindow::on_via_stack_downloaded(const QByteArray& body)
{
    end_via_stack_download();
    try {
        // Parsing comes before the cache is touched: a body that throws here returns early and
        // leaves the old cache file for the next start.
        autorefresh_->load_via_stack(body);
    } catch (const std::exception& e) {
        show_warning(this, QString(),
                     tr_main("The downloaded VIA definitions cannot be read, so the ones from before stay in use.") +
                         QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
        return;
    }
    const QString cache_file = QDir(cache_path_).filePath(QLatin1String(VIA_COLLECTION_CACHE_FILE));
    // The new collection is already in use, so a failed write costs only the copy for the next
    // start and gets its own message.
    try {
        QDir().mkpath(cache_path_);
        write_private_file(cache_file, body);
    } catch (const Error& e) {
        show_warning(this, QString(),
                     tr_main("The VIA definitions are in use, but could not be kept for the next start.") +
                         QStringLiteral("\n\n") + e.message());
        return;
    }
    // The collection applies when the device list is next refreshed.
    statusBar()->showMessage(tr_main("VIA definitions downloaded."));
}

void MainWindow::on_via_stack_download_failed(const QString& message, bool cancelled)
{
    end_via_stack_download();
    // A cancel is the user's own doing, so it gets a line in the status bar instead of a warning
    // box.
    if (cancelled) {
        statusBar()->showMessage(tr_main("Download of the VIA definitions cancelled."));
        return;
    }
    show_warning(this, QString(),
                 tr_main("The VIA definitions could not be downloaded, so the ones from before stay in use.") +
                     QStringLiteral("\n\n") + message);
}

} // namespace kelo
