#include "core/net/HttpClient.h"

#include "core/async/Async.h"
#include "core/async/Completion.h"

#include <QElapsedTimer>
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

// A request body that Qt cannot rewind while no answer has come. Qt sends a request again, up to
// three times and whatever its method, when the connection closes before the answer, rewinding
// the body first; refusing that rewind turns the hidden resend into a failure of the request.
// Rewinding for an answer (a 307 or 308) stays allowed. Every request gets one, empty when it has
// no content, as only a body can refuse.
class OnceOnlyBody : public QIODevice {
public:
    explicit OnceOnlyBody(QByteArray content)
        : m_content(std::move(content))
    {
        open(QIODevice::ReadOnly);
    }

    void setReply(QNetworkReply *reply) { m_reply = reply; }
    qint64 size() const override { return m_content.size(); }
    bool reset() override
    {
        // Qt asks from its own thread and waits; the answer's head, if any, was handed over first.
        const bool answered = m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        return answered && QIODevice::reset();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_content.size() - pos());
        if (n <= 0)
            return -1;
        memcpy(data, m_content.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_content;
    QPointer<QNetworkReply> m_reply;
};

// What Qt may hold of a body that nobody has read yet. Without a limit Qt reads on as fast as the
// server sends and, while data keeps coming, holds it back without a word (readyRead waits for a
// lull): a body that never ends would fill memory before its first piece reached a reader.
constexpr qint64 ReadBufferBytes = 1024 * 1024;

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
    // timeout is what is left of limit, the client's whole time-out, after earlier hops; sent
    // runs from the first hop.
    HttpExchange(std::shared_ptr<QNetworkAccessManager> manager, QString host, std::chrono::milliseconds timeout,
        std::chrono::milliseconds limit, QElapsedTimer sent)
        : manager(std::move(manager))
        , host(std::move(host))
        , timeout(timeout)
        , limit(limit)
        , sent(sent)
    {
    }

    ~HttpExchange()
    {
        delete guard;
        abortReply();
        if (reply)
            reply->deleteLater();
    }

    // A reply that already failed is about to finish by itself; aborting it then would record a
    // second failure, which Qt warns about.
    void abortReply()
    {
        if (reply && !finished && reply->error() == QNetworkReply::NoError)
            reply->abort();
    }

    void start(const HttpRequest &request, const QList<QSslCertificate> &extraCas)
    {
        QNetworkRequest outgoing(request.url);
        for (const auto &[name, value] : std::as_const(request.headers))
            outgoing.setRawHeader(name, value);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!extraCas.isEmpty())
            tls.addCaCertificates(extraCas);
        outgoing.setSslConfiguration(tls);
        outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        auto *body = new OnceOnlyBody(request.body.value_or(QByteArray()));
        outgoing.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        QNetworkReply *r = manager->sendCustomRequest(outgoing, request.method, body);
        body->setParent(r);
        body->setReply(r);

        reply = r;
        guard = new QObject();
        QObject::connect(r, &QNetworkReply::metaDataChanged, guard, [this] {
            if (!reply || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                return;
            headersSeen = true;
            limitReadBuffer();
            wakeUp();
        });
        // Qt's network thread takes up the limit only once its connection exists; told again as
        // the request goes out, it holds before any answer can come.
        QObject::connect(r, &QNetworkReply::socketStartedConnecting, guard, [this] { limitReadBuffer(); });
        QObject::connect(r, &QNetworkReply::requestSent, guard, [this] { limitReadBuffer(); });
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
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, guard, [this] {
                if (finished || !reply || reply->error() != QNetworkReply::NoError)
                    return;
                timedOut = true;
                abortReply();
                wakeUp();
            });
            timer->start(timeout);
        }
    }

    void limitReadBuffer()
    {
        if (reply)
            reply->setReadBufferSize(ReadBufferBytes);
    }

    void stopTimer()
    {
        if (timer)
            timer->stop();
    }

    // A whole read of the body takes up the time-out again, with what is left since the send.
    void resumeTimer()
    {
        if (!timer || finished || timer->isActive())
            return;
        const auto left = limit - std::chrono::milliseconds(sent.elapsed());
        timer->start(std::max(std::chrono::milliseconds(1), left));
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
            abortReply();
            throw OperationCanceled();
        }
        if (timedOut) {
            const auto seconds = limit.count() / 1000.0;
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
        // Qt would have sent the request again after the connection closed without an answer.
        case QNetworkReply::ContentReSendError:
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
    std::chrono::milliseconds limit;
    QElapsedTimer sent;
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
        exchange->throwIfEnded(stop);
        // Bytes that arrived before a failure are the caller's; the failure comes after them.
        if (exchange->reply && exchange->reply->bytesAvailable() > 0)
            co_return exchange->reply->readAll();
        exchange->throwIfFailed(stop);
        if (exchange->finished)
            co_return std::nullopt;
        co_await exchange->waitAsync(stop);
    }
}

QCoro::Task<QByteArray> HttpResponse::readAllAsync(std::stop_token stop, qint64 maxBytes)
{
    auto exchange = m_exchange;
    exchange->resumeTimer();
    QByteArray all;
    while (auto chunk = co_await readChunkAsync(stop)) {
        all += *chunk;
        if (maxBytes >= 0 && all.size() > maxBytes) {
            exchange->stopTimer();
            exchange->abortReply();
            throw HttpBodyTooLarge(
                QStringLiteral("The answer from %1 is larger than %2 bytes.").arg(exchange->host).arg(maxBytes));
        }
    }
    co_return all;
}

QCoro::Task<QString> HttpResponse::readTextAsync(std::stop_token stop, qint64 maxBytes)
{
    const QByteArray bytes = co_await readAllAsync(std::move(stop), maxBytes);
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

namespace {

void refuseUnacceptable(const QUrl &url)
{
    if (HttpClient::isAcceptableAddress(url))
        return;
    const QString shown = url.isRelative() ? url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment)
                                           : url.scheme() + QStringLiteral("://") + url.host();
    throw HttpAddressRefused(QStringLiteral("Tarnwick sends requests only over https (or over http to this computer), "
                                            "so it did not send one to %1.")
                                 .arg(shown));
}

// As many as Qt follows by default.
constexpr int maxRedirects = 50;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// As browsers do: only 307 and 308 keep the method and the body.
void redirect(HttpRequest &request, int status, QUrl to)
{
    request.url = std::move(to);
    if (status == 307 || status == 308 || request.method == "HEAD")
        return;
    request.method = "GET";
    request.body.reset();
    request.headers.removeIf([](const auto &h) { return sameName(h.first, "Content-Type"); });
}

} // namespace

// Redirects are followed here rather than by Qt: each hop is a request of its own, whose body
// may go out once only (see OnceOnlyBody), and whose address must pass the same check.
QCoro::Task<HttpResponse> HttpClient::sendAsync(HttpRequest request, std::stop_token stop)
{
    Q_ASSERT(QThread::currentThread() == m_manager->thread());
    const bool follows = !request.hasCredential();
    QElapsedTimer elapsed;
    elapsed.start();
    for (int hop = 0;; ++hop) {
        refuseUnacceptable(request.url);
        throwIfStopped(stop);

        auto timeout = m_timeout;
        if (timeout.count() > 0)
            timeout = std::max(std::chrono::milliseconds(1), timeout - std::chrono::milliseconds(elapsed.elapsed()));
        auto exchange
            = std::make_shared<detail::HttpExchange>(m_manager, request.url.host(), timeout, m_timeout, elapsed);
        exchange->start(request, m_extraCas);

        for (;;) {
            exchange->throwIfEnded(stop);
            // Headers in hand: a failure after them belongs to the body read.
            if (exchange->headersSeen)
                break;
            exchange->throwIfFailed(stop);
            if (exchange->finished)
                break;
            co_await exchange->waitAsync(stop);
        }

        QNetworkReply *reply = exchange->reply;
        const int status = exchange->statusCode();
        const QByteArray location = reply->rawHeader("Location");
        if (follows && isRedirect(status) && !location.isEmpty()) {
            if (hop == maxRedirects)
                throw HttpRequestError(QStringLiteral("%1 sent the request on too many times.").arg(exchange->host));
            const QUrl next = request.url.resolved(QUrl::fromEncoded(location));
            if (request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0
                && next.scheme().compare(u"https", Qt::CaseInsensitive) != 0)
                throw HttpRequestError(
                    QStringLiteral("%1 sent the request on without a secure connection.").arg(exchange->host));
            redirect(request, status, next);
            continue;
        }
        exchange->stopTimer();

        exchange->status = status;
        exchange->reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        exchange->headers = reply->rawHeaderPairs();
        exchange->url = request.url;
        co_return HttpResponse(std::move(exchange));
    }
}

} // namespace Tarnwick::Core
