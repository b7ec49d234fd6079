#pragma once

#include "core/async/Completion.h"
#include "core/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QSslSocket;
class QTimer;

namespace Tarnwick::Core {

enum class WebSocketState { None, Connecting, Open, CloseSent, CloseReceived, Closed, Aborted };

enum class WebSocketMessageType { Text, Binary, Close };

enum class WebSocketError { Faulted, NotAWebSocket, HeaderError, ConnectionClosedPrematurely, InvalidState };

class WebSocketException : public Error {
public:
    WebSocketException(WebSocketError code, QString message, std::exception_ptr inner = nullptr);
    WebSocketError errorCode() const noexcept { return m_code; }
    QString typeName() const override { return QStringLiteral("Tarnwick.Core.WebSocketException"); }

private:
    WebSocketError m_code;
};

// One piece of a message: a data frame's payload bytes as they arrived (a large frame comes in
// several pieces), or a close frame with its status.
struct WebSocketReceiveResult {
    QByteArray data;
    WebSocketMessageType messageType = WebSocketMessageType::Binary;
    bool endOfMessage = false;
    std::optional<int> closeStatus;
    QString closeStatusDescription;
};

// The name of a close status as the logs print it ("NormalClosure"), or the number itself.
QString webSocketCloseStatusName(int status);

struct WebSocketClientOptions {
    // Zero turns the keep-alive pings off.
    std::chrono::milliseconds keepAliveInterval {0};
    // Trusted beside the system's roots; verification itself is never turned off.
    QList<QSslCertificate> extraCaCertificates;
};

// A small RFC 6455 client that lives on one thread's event loop. Payload bytes are handed out
// raw: text frames are not checked for UTF-8, so a character may end in a later frame.
// One receive and one send may run at the same time.
class WebSocketClient : public QObject {
    Q_OBJECT

public:
    using Options = WebSocketClientOptions;

    explicit WebSocketClient(Options options = {}, QObject *parent = nullptr);
    ~WebSocketClient() override;

    // Only wss addresses, or ws to a loopback host. Fails with WebSocketException.
    QCoro::Task<void> connectAsync(QUrl address, std::stop_token stop = {});
    WebSocketState state() const { return m_state; }

    // At most maxBytes of payload. A cancelled receive aborts the connection.
    QCoro::Task<WebSocketReceiveResult> receiveAsync(qsizetype maxBytes, std::stop_token stop = {});
    QCoro::Task<void> sendAsync(
        QByteArray data, WebSocketMessageType type, bool endOfMessage, std::stop_token stop = {});
    // Sends the close frame without waiting for the peer's; the receive side sees the answer.
    QCoro::Task<void> closeOutputAsync(int status, QString description, std::stop_token stop = {});
    void abort();

private:
    enum Opcode : quint8 {
        Continuation = 0x0,
        TextFrame = 0x1,
        BinaryFrame = 0x2,
        CloseFrame = 0x8,
        Ping = 0x9,
        Pong = 0xA
    };

    QCoro::Task<void> waitForEvent(std::stop_token stop);
    void wakeAll();
    std::optional<WebSocketReceiveResult> tryReceive(qsizetype maxBytes);
    [[noreturn]] void failProtocol(const QString &message);
    void writeFrame(quint8 opcode, const QByteArray &payload, bool fin);
    QCoro::Task<void> drainAsync(std::stop_token stop);
    void sendPing();
    static bool isLoopbackHost(const QString &host);

    Options m_options;
    WebSocketState m_state = WebSocketState::None;
    QSslSocket *m_socket = nullptr;
    QTimer *m_keepAlive = nullptr;
    QByteArray m_in;
    bool m_connected = false;
    bool m_disconnected = false;
    QString m_socketError;
    std::vector<Completion<void>> m_waiters;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Receive side: the frame whose payload is being handed out.
    qint64 m_frameRemaining = 0;
    bool m_frameFin = false;
    bool m_inMessage = false;
    WebSocketMessageType m_messageType = WebSocketMessageType::Binary;
    // Send side.
    bool m_sendInMessage = false;
};

} // namespace Tarnwick::Core
