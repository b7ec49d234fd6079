#include "core/net/HttpClient.h"

#include "core/async/Async.h"
#include "core/async/Completion.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

namespace Tarnwick::Core {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray findHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return {};
}

QString withPeriod(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u'.'))
        text.chop(1);
    return text + u'.';
}

// Errors Qt raises for an answer that did arrive with an HTTP status: not failures here.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = error;
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError // 400
        || error == QNetworkReply::ProxyAuthenticationRequiredError; // 407
}

} // namespace

// ---------------------------------------------------------------- HttpRequest

HttpRequest::HttpRequest(QByteArray method, QUrl url)
    : method(std::move(method))
    , url(std::move(url))
{
}

HttpRequest &HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return sameName(h.first, name); });
    headers.append({name, value});
    return *this;
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

HttpRequest &HttpRequest::setBody(QByteArray content, const QByteArray &contentType)
{
    body = std::move(content);
    return setHeader("Content-Type", contentType);
}

HttpRequest &HttpRequest::setFormBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray encoded;
    for (const auto &[name, value] : fields) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return setBody(encoded, "application/x-www-form-urlencoded");
}

bool HttpRequest::hasCredential() const
{
    if (carriesCredential)
        return true;
    for (const auto &h : headers) {
        if (sameName(h.first, "Authorization") || sameName(h.first, "Proxy-Authorization")
            || sameName(h.first, "x-api-key") || sameName(h.first, "api-key"))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- exchange

namespace detail {

// One request in flight and its answer. Lives on the client's thread; every signal only records
// what happened and wakes the one coroutine that may be waiting.
class HttpExchange {
public:
    HttpExchange(std::shared_ptr<QNetworkAccessManager> manager, QString host, std::chrono::milliseconds timeout)
        : manager(std::move(manager))
        , host(std::move(host))
        , timeout(timeout)
    {
    }

    ~HttpExchange()
    {
        delete guard;
        if (reply) {
            if (!finished)
                reply->abort();
            reply->deleteLater();
        }
    }

    void attach(QNetworkReply *r, bool followsRedirects)
    {
        reply = r;
        guard = new QObject();
        QObject::connect(r, &QNetworkReply::metaDataChanged, guard, [this, followsRedirects] {
            if (!reply || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A redirect being followed is not the answer.
            if (followsRedirects && status >= 300 && status <= 399 && reply->hasRawHeader("Location"))
                return;
            headersSeen = true;
            wakeUp();
        });
        QObject::connect(r, &QNetworkReply::readyRead, guard, [this] { wakeUp(); });
        QObject::connect(r, &QNetworkReply::sslErrors, guard, [this](const QList<QSslError> &errors) {
            for (const auto &e : errors)
                sslErrors.append(e.errorString());
        });
        QObject::connect(r, &QNetworkReply::finished, guard, [this] {
            finished = true;
            if (timer)
                timer->stop();
            wakeUp();
        });
        if (timeout.count() > 0) {
            timer = new QTimer(guard);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, guard, [this] {
                if (finished)
                    return;
                timedOut = true;
                if (reply)
                    reply->abort();
                wakeUp();
            });
            timer->start(timeout);
        }
    }

    void stopTimer()
    {
        if (timer)
            timer->stop();
    }

    void wakeUp() { wake.trySetResult(); }

    // Waits for the next thing to happen on the reply, or for the token to stop.
    QCoro::Task<void> waitAsync(std::stop_token stop)
    {
        Completion<void> next;
        wake = next;
        std::stop_callback onStop(stop, [next]() mutable { next.trySetResult(); });
        co_await next;
    }

    // The caller's stop wins over the client's time-out.
    void throwIfEnded(const std::stop_token &stop)
    {
        if (stop.stop_requested()) {
            if (reply && !finished)
                reply->abort();
            throw OperationCanceled();
        }
        if (timedOut) {
            const auto seconds = timeout.count() / 1000.0;
            throw HttpTimeout(QStringLiteral("The request to %1 took longer than %2 seconds.")
                                  .arg(host, QString::number(seconds, 'g', 6)));
        }
    }

    // Also a reply that ended without an answer.
    void throwIfFailed(const std::stop_token &stop)
    {
        throwIfEnded(stop);
        if (!reply)
            throw HttpRequestError(QStringLiteral("The request to %1 was abandoned.").arg(host));
        if (finished && reply->error() != QNetworkReply::NoError
            && !(statusCode() > 0 && isStatusError(reply->error())))
            throw HttpRequestError(describeFailure());
    }

    int statusCode() const
    {
        if (!reply)
            return 0;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    QString describeFailure() const
    {
        const bool midBody = headersSeen;
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("%1 refused the connection.").arg(host);
        case QNetworkReply::RemoteHostClosedError:
            return midBody ? QStringLiteral("%1 closed the connection before its answer ended.").arg(host)
                           : QStringLiteral("%1 closed the connection before it answered.").arg(host);
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("%1 could not be found. Check the network connection.").arg(host);
        case QNetworkReply::TimeoutError:
            return QStringLiteral("The connection to %1 timed out.").arg(host);
        case QNetworkReply::SslHandshakeFailedError:
            return withPeriod(QStringLiteral("The secure connection to %1 could not be made: %2")
                                  .arg(host, sslErrors.isEmpty() ? reply->errorString() : sslErrors.join(u"; ")));
        default: {
            // Qt's text may hold the whole address; keep queries out of messages.
            QString text = reply->errorString();
            text.replace(reply->url().toString(), host);
            return withPeriod(QStringLiteral("The request to %1 failed: %2").arg(host, text));
        }
        }
    }

    std::shared_ptr<QNetworkAccessManager> manager;
    QString host;
    std::chrono::milliseconds timeout;
    QPointer<QNetworkReply> reply;
    QObject *guard = nullptr;
    QTimer *timer = nullptr;
    Completion<void> wake;
    QStringList sslErrors;
    bool headersSeen = false;
    bool finished = false;
    bool timedOut = false;

    // The answer's head, taken once.
    int status = 0;
    QByteArray reason;
    HttpHeaders headers;
    QUrl url;
};

} // namespace detail

// ---------------------------------------------------------------- HttpResponse

HttpResponse::HttpResponse(std::shared_ptr<detail::HttpExchange> exchange)
    : m_exchange(std::move(exchange))
{
}
HttpResponse::HttpResponse(HttpResponse &&) noexcept = default;
HttpResponse &HttpResponse::operator=(HttpResponse &&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::statusCode() const
{
    return m_exchange->status;
}

QByteArray HttpResponse::reasonPhrase() const
{
    return m_exchange->reason;
}

const HttpHeaders &HttpResponse::headers() const
{
    return m_exchange->headers;
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    return findHeader(m_exchange->headers, name);
}

std::optional<qint64> HttpResponse::contentLength() const
{
    bool ok = false;
    const qint64 length = header("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

QUrl HttpResponse::url() const
{
    return m_exchange->url;
}

QCoro::Task<std::optional<QByteArray>> HttpResponse::readChunkAsync(std::stop_token stop)
{
    auto exchange = m_exchange;
    for (;;) {
        exchange->throwIfFailed(stop);
        if (exchange->reply->bytesAvailable() > 0)
            co_return exchange->reply->readAll();
        if (exchange->finished)
            co_return std::nullopt;
        co_await exchange->waitAsync(stop);
    }
}

QCoro::Task<QByteArray> HttpResponse::readAllAsync(std::stop_token stop, qint64 maxBytes)
{
    auto exchange = m_exchange;
    QByteArray all;
    while (auto chunk = co_await readChunkAsync(stop)) {
        all += *chunk;
        if (maxBytes >= 0 && all.size() > maxBytes) {
            if (exchange->reply && !exchange->finished)
                exchange->reply->abort();
            throw HttpBodyTooLarge(
                QStringLiteral("The answer from %1 is larger than %2 bytes.").arg(exchange->host).arg(maxBytes));
        }
    }
    co_return all;
}

QCoro::Task<QString> HttpResponse::readTextAsync(std::stop_token stop)
{
    const QByteArray bytes = co_await readAllAsync(std::move(stop));
    co_return QString::fromUtf8(bytes);
}

// ---------------------------------------------------------------- HttpClient

HttpClient::HttpClient(std::chrono::milliseconds timeout, QList<QSslCertificate> extraCaCertificates)
    : m_timeout(timeout)
    , m_extraCas(std::move(extraCaCertificates))
    , m_manager(std::make_shared<QNetworkAccessManager>())
{
}

HttpClient::~HttpClient() = default;

bool HttpClient::isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool HttpClient::isAcceptableAddress(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

QCoro::Task<HttpResponse> HttpClient::sendAsync(HttpRequest request, HttpCompletion completion, std::stop_token stop)
{
    Q_ASSERT(QThread::currentThread() == m_manager->thread());
    if (!isAcceptableAddress(request.url)) {
        const QString shown = request.url.isRelative()
            ? request.url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment)
            : request.url.scheme() + QStringLiteral("://") + request.url.host();
        throw Error(QStringLiteral("Tarnwick sends requests only over https (or over http to this computer), "
                                   "so it did not send one to %1.")
                        .arg(shown));
    }
    throwIfStopped(stop);

    QNetworkRequest outgoing(request.url);
    for (const auto &[name, value] : std::as_const(request.headers))
        outgoing.setRawHeader(name, value);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraCas.isEmpty())
        tls.addCaCertificates(m_extraCas);
    outgoing.setSslConfiguration(tls);
    const bool follows = !request.hasCredential();
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        follows ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    if (request.body)
        outgoing.setHeader(QNetworkRequest::ContentLengthHeader, request.body->size());

    auto exchange = std::make_shared<detail::HttpExchange>(m_manager, request.url.host(), m_timeout);
    QNetworkReply *reply = request.body ? m_manager->sendCustomRequest(outgoing, request.method, *request.body)
                                        : m_manager->sendCustomRequest(outgoing, request.method);
    exchange->attach(reply, follows);

    for (;;) {
        exchange->throwIfEnded(stop);
        // Headers in hand: a failure after them belongs to the body read.
        if (completion == HttpCompletion::HeadersRead && exchange->headersSeen) {
            exchange->stopTimer();
            break;
        }
        exchange->throwIfFailed(stop);
        if (exchange->finished)
            break;
        co_await exchange->waitAsync(stop);
    }

    exchange->status = exchange->statusCode();
    exchange->reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    exchange->headers = reply->rawHeaderPairs();
    exchange->url = reply->url();
    co_return HttpResponse(std::move(exchange));
}

} // namespace Tarnwick::Core
