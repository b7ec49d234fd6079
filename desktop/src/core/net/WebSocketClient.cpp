#include "core/net/WebSocketClient.h"

#include "core/async/Async.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

namespace Tarnwick::Core {

namespace {

constexpr qsizetype MaxAnswerHead = 16384;
constexpr char AcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

QString withoutFinalStop(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

WebSocketException::WebSocketException(WebSocketError code, QString message, std::exception_ptr inner)
    : Error(std::move(message), std::move(inner))
    , m_code(code)
{
}

QString webSocketCloseStatusName(int status)
{
    switch (status) {
    case 1000:
        return QStringLiteral("NormalClosure");
    case 1001:
        return QStringLiteral("EndpointUnavailable");
    case 1002:
        return QStringLiteral("ProtocolError");
    case 1003:
        return QStringLiteral("InvalidMessageType");
    case 1005:
        return QStringLiteral("Empty");
    case 1007:
        return QStringLiteral("InvalidPayloadData");
    case 1008:
        return QStringLiteral("PolicyViolation");
    case 1009:
        return QStringLiteral("MessageTooBig");
    case 1010:
        return QStringLiteral("MandatoryExtension");
    case 1011:
        return QStringLiteral("InternalServerError");
    default:
        return QString::number(status);
    }
}

WebSocketClient::WebSocketClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

WebSocketClient::~WebSocketClient()
{
    *m_alive = false;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Suspended calls resume later, see that the client is gone and fail without touching it.
    wakeAll();
}

bool WebSocketClient::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QCoro::Task<void> WebSocketClient::waitForEvent(std::stop_token stop)
{
    throwIfStopped(stop);
    Completion<void> event;
    m_waiters.push_back(event);
    std::stop_callback onStop(stop, [event]() mutable { event.trySetCanceled(); });
    co_await event;
}

void WebSocketClient::wakeAll()
{
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &waiter : waiters)
        waiter.trySetResult();
}

QCoro::Task<void> WebSocketClient::connectAsync(QUrl address, std::stop_token stop)
{
    if (m_state != WebSocketState::None)
        throw WebSocketException(WebSocketError::InvalidState, QStringLiteral("The WebSocket was already connected."));
    const QString scheme = address.scheme().toLower();
    const QString host = address.host();
    const bool secure = scheme == QLatin1String("wss");
    if (!address.isValid() || host.isEmpty() || (!secure && scheme != QLatin1String("ws")))
        throw WebSocketException(WebSocketError::Faulted, QStringLiteral("The address is not a WebSocket address."));
    if (!secure && !isLoopbackHost(host))
        throw WebSocketException(WebSocketError::Faulted,
            QStringLiteral("Only a secure WebSocket address (wss) is accepted for %1.").arg(host));
    throwIfStopped(stop);

    auto alive = m_alive;
    m_state = WebSocketState::Connecting;
    m_socket = new QSslSocket(this);
    auto onData = [this] {
        if (m_socket->isOpen())
            m_in += m_socket->readAll();
        wakeAll();
    };
    connect(m_socket, &QSslSocket::readyRead, this, onData);
    connect(m_socket, &QSslSocket::bytesWritten, this, [this] { wakeAll(); });
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] { wakeAll(); });
    connect(m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this, [this] {
        m_connected = true;
        wakeAll();
    });
    connect(m_socket, &QSslSocket::disconnected, this, [this, onData] {
        m_disconnected = true;
        if (m_keepAlive)
            m_keepAlive->stop();
        onData();
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socketError.isEmpty())
            m_socketError = m_socket->errorString();
        wakeAll();
    });

    const quint16 port = quint16(address.port(secure ? 443 : 80));
    try {
        if (secure) {
            auto config = QSslConfiguration::defaultConfiguration();
            if (!m_options.extraCaCertificates.isEmpty())
                config.addCaCertificates(m_options.extraCaCertificates);
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            m_socket->setSslConfiguration(config);
            m_socket->connectToHostEncrypted(host, port);
        } else {
            m_socket->connectToHost(host, port);
        }
        while (!m_connected) {
            if (!m_socketError.isEmpty() || m_disconnected)
                throw WebSocketException(WebSocketError::Faulted,
                    QStringLiteral("Could not reach the WebSocket server at %1: %2.")
                        .arg(host,
                            withoutFinalStop(
                                m_socketError.isEmpty() ? QStringLiteral("the connection closed") : m_socketError)));
            co_await waitForEvent(stop);
            if (!*alive)
                throw OperationCanceled();
        }

        QByteArray nonce(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
        const QByteArray key = nonce.toBase64();
        QByteArray target = address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty() || !target.startsWith('/'))
            target.prepend('/');
        QByteArray hostHeader = QUrl::toAce(host);
        if (hostHeader.contains(':'))
            hostHeader = '[' + hostHeader + ']';
        if (address.port() != -1 && address.port() != (secure ? 443 : 80))
            hostHeader += ':' + QByteArray::number(address.port());
        m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + hostHeader
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
            + "\r\nSec-WebSocket-Version: 13\r\n\r\n");

        qsizetype end;
        while ((end = m_in.indexOf("\r\n\r\n")) < 0) {
            if (m_in.size() > MaxAnswerHead)
                throw WebSocketException(WebSocketError::HeaderError,
                    QStringLiteral("The server's answer to the WebSocket request was too long."));
            if (m_disconnected || !m_socketError.isEmpty())
                throw WebSocketException(WebSocketError::ConnectionClosedPrematurely,
                    QStringLiteral("The server closed the connection before it answered the WebSocket request."));
            co_await waitForEvent(stop);
            if (!*alive)
                throw OperationCanceled();
        }

        const QList<QByteArray> lines = m_in.left(end).split('\n');
        m_in.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        const int status = statusLine.value(1).toInt();
        if (!statusLine.value(0).startsWith("HTTP/1.") || status != 101)
            throw WebSocketException(WebSocketError::NotAWebSocket,
                QStringLiteral("The server answered %1 instead of opening the WebSocket.").arg(status));
        QByteArray upgrade, connection, accept, extensions, protocol;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            QByteArray *slot = name == "upgrade"     ? &upgrade
                : name == "connection"               ? &connection
                : name == "sec-websocket-accept"     ? &accept
                : name == "sec-websocket-extensions" ? &extensions
                : name == "sec-websocket-protocol"   ? &protocol
                                                     : nullptr;
            if (slot)
                *slot += (slot->isEmpty() ? QByteArray() : QByteArray(",")) + value;
        }
        bool connectionUpgrade = false;
        for (const QByteArray &token : connection.split(','))
            connectionUpgrade |= token.trimmed().toLower() == "upgrade";
        if (upgrade.toLower() != "websocket" || !connectionUpgrade)
            throw WebSocketException(WebSocketError::HeaderError,
                QStringLiteral("The server did not upgrade the connection to a WebSocket."));
        const QByteArray expected = QCryptographicHash::hash(key + AcceptGuid, QCryptographicHash::Sha1).toBase64();
        if (accept != expected)
            throw WebSocketException(WebSocketError::HeaderError,
                QStringLiteral("The server's WebSocket answer did not match the request's key."));
        if (!extensions.isEmpty() || !protocol.isEmpty())
            throw WebSocketException(WebSocketError::HeaderError,
                QStringLiteral("The server chose a WebSocket extension or sub-protocol that was not asked for."));
    } catch (...) {
        if (*alive) {
            m_state = WebSocketState::Closed;
            m_socket->abort();
        }
        throw;
    }

    m_state = WebSocketState::Open;
    if (m_options.keepAliveInterval.count() > 0) {
        m_keepAlive = new QTimer(this);
        m_keepAlive->setInterval(m_options.keepAliveInterval);
        m_keepAlive->setTimerType(Qt::PreciseTimer);
        connect(m_keepAlive, &QTimer::timeout, this, &WebSocketClient::sendPing);
        m_keepAlive->start();
    }
}

void WebSocketClient::sendPing()
{
    if (m_state == WebSocketState::Open)
        writeFrame(Ping, {}, true);
}

void WebSocketClient::writeFrame(quint8 opcode, const QByteArray &payload, bool fin)
{
    QByteArray frame;
    frame.reserve(payload.size() + 14);
    frame.append(char((fin ? 0x80 : 0) | opcode));
    const quint64 length = quint64(payload.size());
    if (length < 126) {
        frame.append(char(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        frame.append(char(length >> 8)).append(char(length & 0xFF));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xFF));
    }
    const quint32 maskWord = QRandomGenerator::system()->generate();
    char mask[4];
    qToUnaligned(maskWord, mask);
    frame.append(mask, 4);
    const qsizetype start = frame.size();
    frame.append(payload);
    char *data = frame.data() + start;
    for (qsizetype i = 0; i < payload.size(); ++i)
        data[i] = char(data[i] ^ mask[i % 4]);
    m_socket->write(frame);
}

void WebSocketClient::failProtocol(const QString &message)
{
    if (m_state == WebSocketState::Open || m_state == WebSocketState::CloseReceived) {
        QByteArray payload(2, Qt::Uninitialized);
        qToBigEndian(quint16(1002), payload.data());
        writeFrame(CloseFrame, payload, true);
    }
    m_state = WebSocketState::Aborted;
    if (m_keepAlive)
        m_keepAlive->stop();
    m_socket->disconnectFromHost();
    throw WebSocketException(WebSocketError::Faulted, message);
}

std::optional<WebSocketReceiveResult> WebSocketClient::tryReceive(qsizetype maxBytes)
{
    for (;;) {
        if (m_frameRemaining > 0) {
            if (m_in.isEmpty())
                return std::nullopt;
            const qsizetype count = qsizetype(std::min<qint64>({m_frameRemaining, m_in.size(), qint64(maxBytes)}));
            WebSocketReceiveResult result;
            result.data = m_in.left(count);
            m_in.remove(0, count);
            m_frameRemaining -= count;
            result.messageType = m_messageType;
            result.endOfMessage = m_frameFin && m_frameRemaining == 0;
            return result;
        }

        if (m_in.size() < 2)
            return std::nullopt;
        const auto b0 = quint8(m_in[0]);
        const auto b1 = quint8(m_in[1]);
        const bool fin = b0 & 0x80;
        const quint8 opcode = b0 & 0x0F;
        quint64 length = b1 & 0x7F;
        qsizetype head = 2;
        if (length == 126)
            head += 2;
        else if (length == 127)
            head += 8;
        if (b1 & 0x80)
            head += 4;
        if (m_in.size() < head)
            return std::nullopt;
        if (b0 & 0x70)
            failProtocol(QStringLiteral("The server sent a WebSocket frame with reserved bits set."));
        if (b1 & 0x80)
            failProtocol(QStringLiteral("The server sent a masked WebSocket frame."));
        if (length == 126) {
            length = qFromBigEndian<quint16>(m_in.constData() + 2);
        } else if (length == 127) {
            length = qFromBigEndian<quint64>(m_in.constData() + 2);
            if (length >> 63)
                failProtocol(QStringLiteral("The server sent a WebSocket frame of impossible length."));
        }

        if (opcode >= CloseFrame) {
            if (opcode != CloseFrame && opcode != Ping && opcode != Pong)
                failProtocol(QStringLiteral("The server sent a WebSocket frame of an unknown kind."));
            if (!fin || length > 125)
                failProtocol(QStringLiteral("The server sent a WebSocket control frame that was split or too long."));
            if (quint64(m_in.size()) < head + length)
                return std::nullopt;
            const QByteArray payload = m_in.mid(head, qsizetype(length));
            m_in.remove(0, head + qsizetype(length));
            if (opcode == Ping) {
                if (m_state == WebSocketState::Open)
                    writeFrame(Pong, payload, true);
                continue;
            }
            if (opcode == Pong)
                continue;
            if (payload.size() == 1)
                failProtocol(QStringLiteral("The server sent a WebSocket close frame with a broken status."));
            WebSocketReceiveResult result;
            result.messageType = WebSocketMessageType::Close;
            result.endOfMessage = true;
            if (payload.size() >= 2) {
                result.closeStatus = qFromBigEndian<quint16>(payload.constData());
                result.closeStatusDescription = QString::fromUtf8(payload.mid(2));
            }
            if (m_state == WebSocketState::Open) {
                m_state = WebSocketState::CloseReceived;
            } else {
                m_state = WebSocketState::Closed;
                if (m_keepAlive)
                    m_keepAlive->stop();
                m_socket->disconnectFromHost();
            }
            return result;
        }

        if (opcode == Continuation) {
            if (!m_inMessage)
                failProtocol(QStringLiteral("The server continued a WebSocket message that it had not begun."));
        } else if (opcode == TextFrame || opcode == BinaryFrame) {
            if (m_inMessage)
                failProtocol(QStringLiteral("The server began a WebSocket message before it ended the last one."));
            m_messageType = opcode == TextFrame ? WebSocketMessageType::Text : WebSocketMessageType::Binary;
        } else {
            failProtocol(QStringLiteral("The server sent a WebSocket frame of an unknown kind."));
        }
        m_in.remove(0, head);
        m_inMessage = !fin;
        m_frameFin = fin;
        m_frameRemaining = qint64(length);
        if (length == 0) {
            WebSocketReceiveResult result;
            result.messageType = m_messageType;
            result.endOfMessage = fin;
            return result;
        }
    }
}

QCoro::Task<WebSocketReceiveResult> WebSocketClient::receiveAsync(qsizetype maxBytes, std::stop_token stop)
{
    auto alive = m_alive;
    maxBytes = std::max<qsizetype>(maxBytes, 1);
    for (;;) {
        if (m_state != WebSocketState::Open && m_state != WebSocketState::CloseSent)
            throw WebSocketException(
                WebSocketError::InvalidState, QStringLiteral("The WebSocket is not open for receiving."));
        if (auto result = tryReceive(maxBytes))
            co_return std::move(*result);
        if (m_disconnected || !m_socketError.isEmpty()) {
            m_state = WebSocketState::Aborted;
            if (m_keepAlive)
                m_keepAlive->stop();
            throw WebSocketException(WebSocketError::ConnectionClosedPrematurely,
                QStringLiteral("The server closed the connection without the WebSocket close handshake."));
        }
        try {
            co_await waitForEvent(stop);
        } catch (const OperationCanceled &) {
            if (*alive)
                abort();
            throw;
        }
        if (!*alive)
            throw WebSocketException(WebSocketError::InvalidState, QStringLiteral("The WebSocket was released."));
    }
}

QCoro::Task<void> WebSocketClient::drainAsync(std::stop_token stop)
{
    auto alive = m_alive;
    while (m_socket->bytesToWrite() > 0 || m_socket->encryptedBytesToWrite() > 0) {
        if (m_disconnected || !m_socketError.isEmpty())
            throw WebSocketException(WebSocketError::ConnectionClosedPrematurely,
                QStringLiteral("The connection closed before the message was sent."));
        try {
            co_await waitForEvent(stop);
        } catch (const OperationCanceled &) {
            if (*alive)
                abort();
            throw;
        }
        if (!*alive)
            throw WebSocketException(WebSocketError::InvalidState, QStringLiteral("The WebSocket was released."));
    }
}

QCoro::Task<void> WebSocketClient::sendAsync(
    QByteArray data, WebSocketMessageType type, bool endOfMessage, std::stop_token stop)
{
    if (m_state != WebSocketState::Open && m_state != WebSocketState::CloseReceived)
        throw WebSocketException(
            WebSocketError::InvalidState, QStringLiteral("The WebSocket is not open for sending."));
    if (type == WebSocketMessageType::Close)
        throw WebSocketException(
            WebSocketError::InvalidState, QStringLiteral("A close is sent with closeOutputAsync, not as a message."));
    throwIfStopped(stop);
    const quint8 opcode = m_sendInMessage ? Continuation : type == WebSocketMessageType::Text ? TextFrame : BinaryFrame;
    m_sendInMessage = !endOfMessage;
    writeFrame(opcode, data, endOfMessage);
    co_await drainAsync(std::move(stop));
}

QCoro::Task<void> WebSocketClient::closeOutputAsync(int status, QString description, std::stop_token stop)
{
    if (m_state != WebSocketState::Open && m_state != WebSocketState::CloseReceived)
        throw WebSocketException(
            WebSocketError::InvalidState, QStringLiteral("The WebSocket is not open for closing."));
    throwIfStopped(stop);
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(quint16(status), payload.data());
    payload += description.toUtf8().left(123);
    writeFrame(CloseFrame, payload, true);
    m_state = m_state == WebSocketState::Open ? WebSocketState::CloseSent : WebSocketState::Closed;
    if (m_state == WebSocketState::Closed && m_keepAlive)
        m_keepAlive->stop();
    auto alive = m_alive;
    co_await drainAsync(std::move(stop));
    if (*alive && m_state == WebSocketState::Closed)
        m_socket->disconnectFromHost();
}

void WebSocketClient::abort()
{
    if (m_state != WebSocketState::Closed && m_state != WebSocketState::None)
        m_state = WebSocketState::Aborted;
    if (m_keepAlive)
        m_keepAlive->stop();
    if (m_socket)
        m_socket->abort();
    wakeAll();
}

} // namespace Tarnwick::Core
