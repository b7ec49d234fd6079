#pragma once

#include "TestCa.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <memory>

class QTcpServer;

namespace Tarnwick::Test {

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the fake server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query, as sent
    FakeHeaders headers;
    QByteArray body;

    // The first header of that name (ignoring case), or empty.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QString path() const;
    QUrlQuery query() const;
};

// A whole answer. Connection: close is always added, and Content-Length unless given.
struct FakeResponse {
    FakeResponse(int status = 200, QByteArray body = {}, FakeHeaders headers = {}, QByteArray reason = {})
        : status(status)
        , body(std::move(body))
        , headers(std::move(headers))
        , reason(std::move(reason))
    {
    }

    int status = 200;
    QByteArray body;
    FakeHeaders headers;
    QByteArray reason; // empty: a generic phrase
};

// One received request, answered by the test when and how it likes. Every call after the
// connection has gone is ignored.
class FakeExchange {
public:
    FakeExchange(QTcpSocket *socket, RecordedRequest request);

    const RecordedRequest &request() const { return m_request; }
    // The whole answer, then the connection closes.
    void respond(const FakeResponse &response);
    // Status and headers with Transfer-Encoding: chunked; the body follows piece by piece.
    void beginChunked(int status, const FakeHeaders &headers = {});
    void sendChunk(const QByteArray &piece);
    // The last chunk, then the connection closes.
    void endChunked();
    // Anything at all, for broken answers.
    void sendRaw(const QByteArray &bytes);
    // Drops the connection now.
    void close();
    // False once the server closed the connection or the client went away.
    bool isOpen() const;

private:
    QPointer<QTcpSocket> m_socket;
    RecordedRequest m_request;
};

// A small HTTP/1.1 server on 127.0.0.1 with a port chosen by the OS, over TLS with the test
// CA's server certificate (or plain). Each request goes, in this order, to the next queued
// response, else to the handler, else it waits in the pending list until the test takes it.
// Runs on the test's thread, driven by its event loop.
class FakeHttpServer {
public:
    enum class Scheme { Https, Http };
    using Handler = std::function<void(const std::shared_ptr<FakeExchange> &)>;

    explicit FakeHttpServer(Scheme scheme = Scheme::Https, const TestCa &ca = TestCa::shared());
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    quint16 port() const;
    // The server's address for a path and query, e.g. url("/a?b=c").
    QUrl url(
        const QString &pathAndQuery = QStringLiteral("/"), const QString &host = QStringLiteral("127.0.0.1")) const;

    void enqueue(FakeResponse response);
    void setHandler(Handler handler);

    // Every request received so far, in order.
    const QList<RecordedRequest> &requests() const { return m_requests; }
    int pendingCount() const { return int(m_pending.size()); }
    // The oldest request nobody answered yet, or null.
    std::shared_ptr<FakeExchange> takePending();
    // Connections accepted so far (TLS handshakes that failed count too).
    int connectionCount() const { return m_connections; }

private:
    void accept(QTcpSocket *socket);
    void dispatch(const std::shared_ptr<FakeExchange> &exchange);

    Scheme m_scheme;
    const TestCa &m_ca;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<RecordedRequest> m_requests;
    std::deque<FakeResponse> m_queue;
    std::deque<std::shared_ptr<FakeExchange>> m_pending;
    Handler m_handler;
    int m_connections = 0;
};

} // namespace Tarnwick::Test
