#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The seam between the window and the module that speaks HTTPS. Qt Network
// and the libraries under it (Kerberos, resolver) cost the start of every
// run a noticeable share of its time, while only the rare definition
// download needs them; so they live in a module loaded on first use.
//
// Plain C++ on purpose: the module and the program do not share Qt meta
// objects or any symbol of ours, only this header.

namespace kelo {

struct HttpsGetCallbacks {
    // Bytes received so far and the whole size (-1 while unknown).
    std::function<void(qint64 received, qint64 total)> progress;
    // Exactly once, unless the request was aborted first: the HTTP status
    // (0 when there was none) and the body, or a non-empty error text.
    std::function<void(int status, QByteArray body, QString error)> done;
};

// One running GET. After abort() no callback runs; abort() may be called
// from inside a callback, the destructor may not (the network reply is
// still emitting then): destroy it from the event loop.
class HttpsGet {
public:
    virtual ~HttpsGet() = default;
    virtual void abort() = 0;
};

// What the module exports under HTTPS_GET_START_SYMBOL: starts one GET of
// `url` on the calling thread's event loop. Redirects are followed only
// where they are not less safe (https to https).
using HttpsGetStart = HttpsGet* (*)(const QUrl& url, HttpsGetCallbacks callbacks);
inline constexpr const char* HTTPS_GET_START_SYMBOL = "kelo_https_get_start";
// Bumped whenever the types above change, so a stale module is refused.
inline constexpr int HTTPS_GET_ABI = 1;
inline constexpr const char* HTTPS_GET_ABI_SYMBOL = "kelo_https_get_abi";

} // namespace kelo
