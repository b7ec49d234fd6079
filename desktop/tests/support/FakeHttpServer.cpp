#include "FakeHttpServer.h"

#include <QSslSocket>
#include <QTcpServer>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace Tarnwick::Test {

namespace {

class Listener : public QTcpServer {
public:
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray head(int status, const QByteArray &reason, const FakeHeaders &headers)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason.isEmpty() ? "Status" : reason) + "\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text;
}

// Reads requests off one connection as their bytes arrive.
struct RequestParser {
    QByteArray buffer;

    // A whole request when one is complete, else nothing (more bytes needed).
    std::optional<RecordedRequest> next()
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        length = request.header("Content-Length").toLongLong();
        if (buffer.size() < end + 4 + length)
            return std::nullopt;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        return request;
    }
};

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return sameName(h.first, name); });
}

QString RecordedRequest::path() const
{
    const qsizetype q = target.indexOf('?');
    return QString::fromUtf8(q < 0 ? target : target.left(q));
}

QUrlQuery RecordedRequest::query() const
{
    const qsizetype q = target.indexOf('?');
    return QUrlQuery(q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1)));
}

FakeExchange::FakeExchange(QTcpSocket *socket, RecordedRequest request)
    : m_socket(socket)
    , m_request(std::move(request))
{
}

void FakeExchange::respond(const FakeResponse &response)
{
    FakeHeaders headers = response.headers;
    const bool hasLength = std::any_of(
        headers.begin(), headers.end(), [](const auto &h) { return sameName(h.first, "Content-Length"); });
    if (!hasLength)
        headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(response.body.size())));
    sendRaw(head(response.status, response.reason, headers) + response.body);
    close();
}

void FakeExchange::beginChunked(int status, const FakeHeaders &headers)
{
    FakeHeaders all = headers;
    all.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
    sendRaw(head(status, {}, all));
}

void FakeExchange::sendChunk(const QByteArray &piece)
{
    if (!piece.isEmpty())
        sendRaw(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
}

void FakeExchange::endChunked()
{
    sendRaw("0\r\n\r\n");
    close();
}

void FakeExchange::sendRaw(const QByteArray &bytes)
{
    if (isOpen()) {
        m_socket->write(bytes);
        m_socket->flush();
    }
}

void FakeExchange::close()
{
    if (isOpen())
        m_socket->disconnectFromHost();
}

bool FakeExchange::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

FakeHttpServer::FakeHttpServer(Scheme scheme, const TestCa &ca)
    : m_scheme(scheme)
    , m_ca(ca)
{
    auto listener = std::make_unique<Listener>();
    listener->onConnection = [this, raw = listener.get()](qintptr descriptor) {
        auto *socket = m_scheme == Scheme::Https ? new QSslSocket(raw) : new QTcpSocket(raw);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        accept(socket);
    };
    if (!listener->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the fake server cannot listen: " + listener->errorString().toStdString());
    m_server = std::move(listener);
}

FakeHttpServer::~FakeHttpServer()
{
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpServer::url(const QString &pathAndQuery, const QString &host) const
{
    const QString scheme = m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port()).arg(pathAndQuery));
}

void FakeHttpServer::enqueue(FakeResponse response)
{
    m_queue.push_back(std::move(response));
}

void FakeHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

std::shared_ptr<FakeExchange> FakeHttpServer::takePending()
{
    if (m_pending.empty())
        return nullptr;
    auto exchange = m_pending.front();
    m_pending.pop_front();
    return exchange;
}

void FakeHttpServer::accept(QTcpSocket *socket)
{
    ++m_connections;
    m_sockets.append(socket);
    auto parser = std::make_shared<RequestParser>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, parser] {
        parser->buffer += socket->readAll();
        while (auto request = parser->next()) {
            m_requests.append(*request);
            dispatch(std::make_shared<FakeExchange>(socket, *request));
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        tls->setLocalCertificate(m_ca.serverCertificate());
        tls->setPrivateKey(m_ca.serverKey());
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        // A client that refuses the certificate just goes away.
        QObject::connect(tls, &QSslSocket::errorOccurred, tls, [tls](QAbstractSocket::SocketError) { tls->abort(); });
        tls->startServerEncryption();
    }
}

void FakeHttpServer::dispatch(const std::shared_ptr<FakeExchange> &exchange)
{
    if (!m_queue.empty()) {
        const FakeResponse response = m_queue.front();
        m_queue.pop_front();
        exchange->respond(response);
    } else if (m_handler) {
        m_handler(exchange);
    } else {
        m_pending.push_back(exchange);
    }
}

} // namespace Tarnwick::Test
