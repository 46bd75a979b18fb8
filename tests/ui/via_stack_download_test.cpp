/*
 * Follows a download of VIA definitions from the window's command to the cache file, against an
 * HTTPS test server. The fixture trusts one test authority, turns proxies off, plugs in a
 * simulated keyboard and stores an older collection before it opens the window. A collection that
 * parses replaces the cache and makes the keyboard appear at the next refresh, while a failed or
 * cancelled download leaves the stored bytes as they were. Two tests at the end need no window:
 * one for the refusal of plain http, one for loading the HTTPS module.
 */
#include "core/devices/via_collection_cache.h"
#include "support/main_window_fixture.h"
#include "support/sim_connection.h"
#include "ui/https/https_loader.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/support/https_test_server.h"
#include "ui/via_stack_download.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProgressDialog>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslError>
#include <QStatusBar>
#include <QTest>

namespace {

using kelo::MainWindow;
using kelo::MessageBoxAnswers;
using kelo::test::HttpsTestServer;
using kelo::test::TestCertificates;

// The certificates are made once: openssl takes a while.
struct Certificates {
    // Must stay the first member: members are initialised in the order of their declaration, and
    // both certificate sets are written below this folder.
    QTemporaryDir folder;
    TestCertificates trusted = kelo::test::make_test_certificates(folder.filePath("trusted"), "Kelo Test CA");
    // The fixture never adds this authority to the TLS configuration, so a server using it
    // presents a certificate with an issuer the client does not know.
    TestCertificates unknown = kelo::test::make_test_certificates(folder.filePath("unknown"), "Nobody Knows Me");
};

Certificates& certificates()
{
    // Made at the first call and shared by the tests from then on.
    static Certificates made;
    return made;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. Since the old cache has content, comparing with
    // it still notices a lost file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window with a cached collection from an earlier download; the test's
// authority is trusted as the system's would be.
class ViaStackDownloadTest : public kelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The default configuration belongs to the whole process, so it is kept for TearDown to
        // put back.
        saved_tls_ = QSslConfiguration::defaultConfiguration();
        QSslConfiguration tls = saved_tls_;
        // Added to a copy of the default, which keeps the authorities that were already in it.
        tls.addCaCertificate(certificates().trusted.ca);
        QSslConfiguration::setDefaultConfiguration(tls);
        // A proxy set on the machine could otherwise take the requests meant for the test server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));

        // Not a keyboard of stock firmware until a collection names it.
        via_keyboard_ = kelo::test::stock_via_keyboard(kelo::test::keyboard_at("/sim/via", "Via Board"), 9);
        backend_->plug(via_keyboard_);

        cache_file_ = kelo::cached_via_collection_file();
        // Opening a QFile for writing creates the file but not the folders above it.
        QDir().mkpath(QFileInfo(cache_file_).path());
        QFile cache(cache_file_);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(old_cache_);
        // Closed before the window opens, so that no bytes are still waiting in the buffer when
        // the cache is read.
        cache.close();
        MainWindow& window = open_window();
        // In milliseconds. The server that never answers is given up after 1.5 seconds, the figure
        // its message must quote, and well within the 10 seconds download_from waits.
        window.set_download_time_limit(1500);
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        // Without these two resets later tests in the process would trust the test authority and
        // go without a proxy.
        QSslConfiguration::setDefaultConfiguration(saved_tls_);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }

    // Starts the download from the menu's command and waits for its end.
    void download_from(const HttpsTestServer& server)
    {
        // Set before the command runs, since the download takes its address from the settings.
        settings().setValue(QStringLiteral("via_definitions_url"), server.url());
        window_->load_via_stack_json();
        // The command returns while the download is still running, so both objects can be
        // inspected here. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_NE(window_->via_download(), nullptr);
        ASSERT_NE(window_->via_download_progress(), nullptr);
        EXPECT_TRUE(window_->via_download_progress()->isVisible());
        EXPECT_FALSE(window_->via_download_progress()->isModal()) << "the window keeps working";
        // The window drops its download object on success and on failure alike, so a null pointer
        // marks the end of either.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->via_download() == nullptr; }, 10000));
        QCoreApplication::processEvents();
    }

    // Fits only where the old collection is still in the cache: the plugged keyboard stays off the
    // list because that collection does not name it.
    void expect_window_usable()
    {
        EXPECT_EQ(window_->ui_lock_count(), 0);
        EXPECT_EQ(window_->via_download_progress(), nullptr);
        window_->on_click_refresh();
        EXPECT_EQ(window_->combobox_devices()->count(), 0) << "still no VIA keyboard: the old collection holds";
    }

    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};
    QSslConfiguration saved_tls_;
    kelo::sim::SimOptions via_keyboard_;
    QString cache_file_;
    // Valid JSON that defines no keyboard, with a member that tells its bytes from those of a
    // downloaded collection.
    const QByteArray old_cache_ = R"({"definitions": {}, "generated": "earlier"})";
};

TEST_F(ViaStackDownloadTest, ACollectionThatParsesIsStoredExactlyAndUsedFromTheNextRefresh)
{
    HttpsTestServer server(certificates().trusted);
    // Spaces and member order as the server has them: the cache keeps the bytes.
    server.body = kelo::test::via_collection_for(via_keyboard_).replace("{", "{ ");
    MessageBoxAnswers boxes;

    download_from(server);

    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('\n').toStdString();
    // The body carries an extra space after each opening brace, which means nothing to a JSON
    // parser. A collection written out again from its parsed form would be likely to lose it.
    EXPECT_EQ(read_file(cache_file_), server.body);
    EXPECT_EQ(window_->statusBar()->currentMessage(), QStringLiteral("VIA definitions downloaded."));
    window_->on_click_refresh();
    EXPECT_EQ(window_->combobox_devices()->count(), 1) << "the VIA keyboard is known now";
}

// What the server does in one round and what the warning must then say. The text has to begin with
// message_start, while detail and cause may stand anywhere in it.
struct FailureCase {
    const char* name;
    bool unknown_ca;
    int status;
    QByteArray body;
    bool answer;
    const char* message_start;
    const char* detail;
    // Also in the text, where the detail alone does not show the cause.
    QString cause = {};
};

TEST_F(ViaStackDownloadTest, AFailedDownloadKeepsTheOldCacheSaysWhyAndTheWindowGoesOn)
{
    // The first two cases answer with status 200, so the transfer succeeds and it is the content
    // that is refused, under a different opening sentence. The last one offers a good collection,
    // which leaves the certificate as the only cause of failure. Window and cache are shared by
    // the rounds, so each round also starts from what the previous failure left behind.
    for (const FailureCase& c : {
             FailureCase{"not JSON", false, 200, "<html>maintenance</html>", true,
                         "The downloaded VIA definitions cannot be read", ""},
             FailureCase{"no definitions", false, 200, R"({"keyboards": []})", true,
                         "The downloaded VIA definitions cannot be read", "\"definitions\""},
             FailureCase{"404", false, 404, "gone", true, "The VIA definitions could not be downloaded", "Not Found"},
             FailureCase{"no answer", false, 200, "", false, "The VIA definitions could not be downloaded",
                         "did not send the definitions within 1.5 seconds"},
             // Qt's own text says only that the handshake failed; the reason is what the user can act on.
             FailureCase{"unknown CA", true, 200, kelo::test::via_collection_for(via_keyboard_), true,
                         "The VIA definitions could not be downloaded", "SSL handshake failed: ",
                         QSslError(QSslError::UnableToGetLocalIssuerCertificate).errorString()},
         }) {
        SCOPED_TRACE(c.name);
        HttpsTestServer server(c.unknown_ca ? certificates().unknown : certificates().trusted);
        server.status = c.status;
        server.body = c.body;
        server.answer = c.answer;
        MessageBoxAnswers boxes;

        download_from(server);

        EXPECT_EQ(read_file(cache_file_), old_cache_);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes.texts()[0].startsWith(QString::fromLatin1(c.message_start)))
            << boxes.texts()[0].toStdString();
        EXPECT_TRUE(boxes.texts()[0].contains(QString::fromLatin1(c.detail))) << boxes.texts()[0].toStdString();
        EXPECT_TRUE(boxes.texts()[0].contains(c.cause)) << boxes.texts()[0].toStdString();
        expect_window_usable();
    }
}

TEST_F(ViaStackDownloadTest, CancellingEndsTheDownloadQuietly)
{
    HttpsTestServer server(certificates().trusted);
    // Keeps the request open, so that there is a running download to cancel.
    server.answer = false;
    settings().setValue(QStringLiteral("via_definitions_url"), server.url());
    MessageBoxAnswers boxes;

    window_->load_via_stack_json();
    // Waits until the request has arrived; a cancel before that would test a connection still
    // being made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests == 1; }, 10000));
    // Searched by type alone, so the check of its text confirms that this is the right button.
    auto* cancel = window_->via_download_progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(window_->via_download(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window_->statusBar()->currentMessage(), QStringLiteral("Download of the VIA definitions cancelled."));
    EXPECT_EQ(read_file(cache_file_), old_cache_);
}

TEST(ViaStackDownload, TakesOnlyHttpsAddresses)
{
    kelo::ViaStackDownload download(QUrl(QStringLiteral("http://127.0.0.1:1/via_keyboard_stack.json")), 1000);
    QString failure;
    QObject::connect(&download, &kelo::ViaStackDownload::failed, [&](const QString& message) { failure = message; });
    download.start();
    // Covers a failure signalled inside start() as well as one that arrives later through the
    // event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failure.isEmpty(); }, 5000));
    EXPECT_EQ(failure,
              QStringLiteral("the address http://127.0.0.1:1/via_keyboard_stack.json is not an https address"));
}

TEST(HttpsModule, AFolderWithoutItIsNamedInTheMessageAndTheBuildsOwnModuleLoads)
{
    QTemporaryDir empty;
    QString error;
    // The folder is new and empty, so the search cannot succeed, and the message has to name the
    // place that was searched.
    EXPECT_EQ(kelo::load_https_module({empty.path()}, error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Kelo's HTTPS module could not be loaded ("))) << error.toStdString();
    EXPECT_TRUE(error.contains(empty.path())) << error.toStdString();

    EXPECT_NE(kelo::https_get_start(error), nullptr) << error.toStdString();
    // The same string still held the first failure, so a successful load has to clear it.
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
