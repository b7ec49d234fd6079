#pragma once

#include "core/net/HttpClient.h"

#include <QUrl>
#include <chrono>
#include <exception>

namespace Tarnwick::Core::Diagnostics {

// The send through which Azure and AI provider requests go: it times each one and writes one
// line under "Azure", never changing what the caller gets.
class DiagnosticHttp {
public:
    DiagnosticHttp() = delete;

    // Sends on the caller's client and completes at the headers (the body is the caller's to
    // read). A failure status is an answer; failures reach the caller unchanged, and only the
    // client's transport failure or its own time-out is logged.
    static QCoro::Task<HttpResponse> sendAsync(HttpClient &client, HttpRequest request, std::stop_token stop = {});

    // Host and path of an absolute address (no scheme, user, port, query or fragment); a
    // relative address as written, up to its first "?".
    static QString where(const QUrl &address);

    static void write(
        const QByteArray &method, const QUrl &address, int statusCode, std::chrono::steady_clock::duration elapsed);
    static void failed(const QByteArray &method, const QUrl &address, std::chrono::steady_clock::duration elapsed,
        std::exception_ptr failure);

    // Whole milliseconds, as the log lines give them.
    static QString milliseconds(std::chrono::steady_clock::duration elapsed);
};

} // namespace Tarnwick::Core::Diagnostics
