#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;

namespace Tarnwick::Core {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A transport or protocol failure: no answer could be had.
class HttpRequestError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("System.Net.Http.HttpRequestException"); }
};

// The client's own time-out ran out; distinct from the caller's cancellation (OperationCanceled).
class HttpTimeout : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("System.Threading.Tasks.TaskCanceledException"); }
};

// The client would not send to the address (not https, nor http to this computer), the first
// one or one a redirect named: a failed request like any other.
class HttpAddressRefused : public HttpRequestError {
public:
    using HttpRequestError::HttpRequestError;
    QString typeName() const override { return QStringLiteral("Tarnwick.Core.HttpAddressRefused"); }
};

// A body read with a size cap went past it.
class HttpBodyTooLarge : public Error {
public:
    using Error::Error;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    // No value: the request has no content; an empty array sends a content length of 0.
    std::optional<QByteArray> body;
    // A request that carries a credential never follows a redirect. Set on its own by an
    // Authorization or API key header; set it by hand for credentials in the body (token grants).
    bool carriesCredential = false;

    HttpRequest() = default;
    HttpRequest(QByteArray method, QUrl url);

    // Replaces every header of that name (names compare ignoring case).
    HttpRequest &setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(QByteArrayView name) const;
    HttpRequest &setBody(QByteArray content, const QByteArray &contentType);
    // application/x-www-form-urlencoded, in the order given.
    HttpRequest &setFormBody(const QList<QPair<QString, QString>> &fields);
    bool hasCredential() const;
};

namespace detail {
class HttpExchange;
}

// An answer: status and headers at once, the body read on demand. Whatever the status, an
// answer is not a failure. Dropping it before its body has ended closes the connection.
class HttpResponse {
public:
    explicit HttpResponse(std::shared_ptr<detail::HttpExchange> exchange);
    HttpResponse(HttpResponse &&) noexcept;
    HttpResponse &operator=(HttpResponse &&) noexcept;
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;
    ~HttpResponse();

    int statusCode() const;
    bool isSuccess() const { return statusCode() >= 200 && statusCode() <= 299; }
    // The reason phrase the server sent; empty when none came.
    QByteArray reasonPhrase() const;
    const HttpHeaders &headers() const;
    QByteArray header(QByteArrayView name) const;
    std::optional<qint64> contentLength() const;
    // The address that answered (after any redirect followed).
    QUrl url() const;

    // The next piece of the body as it arrives, for a stream: no time-out applies. No value at
    // its end. Throws HttpRequestError when the connection breaks off, OperationCanceled when the
    // token stops (and HttpTimeout within a whole read).
    QCoro::Task<std::optional<QByteArray>> readChunkAsync(std::stop_token stop = {});
    // The rest of the body, under what is left of the client's time-out counted from the send
    // (HttpTimeout). With maxBytes >= 0, throws HttpBodyTooLarge (and closes the connection) as
    // soon as more than maxBytes have arrived; every answer read whole from outside names a cap.
    QCoro::Task<QByteArray> readAllAsync(std::stop_token stop = {}, qint64 maxBytes = -1);
    // The rest of the body decoded as UTF-8, as readAllAsync reads it.
    QCoro::Task<QString> readTextAsync(std::stop_token stop = {}, qint64 maxBytes = -1);

private:
    std::shared_ptr<detail::HttpExchange> m_exchange;
};

// The program's HTTP client: one per caller kind, each with its own time-out. Used on the
// thread that made it (the UI thread). TLS certificates are always verified; plain http is
// accepted for loopback hosts only.
class HttpClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout {std::chrono::seconds(100)};

    // timeout of zero or less: no time-out. extraCaCertificates are trusted beside the system's.
    explicit HttpClient(
        std::chrono::milliseconds timeout = defaultTimeout, QList<QSslCertificate> extraCaCertificates = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Completes as soon as the status line and headers are in; the time-out then stops until a
    // whole read of the body (readAllAsync) takes it up again. Throws HttpRequestError when no
    // answer could be had (HttpAddressRefused for an address it will not send to), HttpTimeout
    // when the time-out ran out, OperationCanceled when the token stops.
    QCoro::Task<HttpResponse> sendAsync(HttpRequest request, std::stop_token stop = {});

    // https, or http on a loopback host.
    static bool isAcceptableAddress(const QUrl &url);
    static bool isLoopbackHost(const QString &host);

private:
    std::chrono::milliseconds m_timeout;
    QList<QSslCertificate> m_extraCas;
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace Tarnwick::Core
