#include "FakeWebSocketServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSslSocket>
#include <QtEndian>

namespace Tarnwick::Test {

FakeWebSocketServer::FakeWebSocketServer(QObject *parent)
    : QTcpServer(parent)
{
}

FakeWebSocketServer::~FakeWebSocketServer()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
    }
}

void FakeWebSocketServer::useTls(QSslCertificate certificate, QSslKey key)
{
    m_tls = true;
    m_certificate = std::move(certificate);
    m_key = std::move(key);
}

bool FakeWebSocketServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QUrl FakeWebSocketServer::url(const QString &pathAndQuery, const QString &host) const
{
    return QUrl(QStringLiteral("%1://%2:%3%4")
                    .arg(m_tls ? QStringLiteral("wss") : QStringLiteral("ws"), host)
                    .arg(serverPort())
                    .arg(pathAndQuery));
}

QList<WebSocketFrame> FakeWebSocketServer::framesOf(quint8 opcode) const
{
    QList<WebSocketFrame> result;
    for (const auto &frame : frames)
        if (frame.opcode == opcode)
            result.append(frame);
    return result;
}

QByteArray FakeWebSocketServer::textReceived() const
{
    QByteArray text;
    for (const auto &frame : frames)
        if (frame.opcode == 0x1 || frame.opcode == 0x0)
            text += frame.payload;
    return text;
}

void FakeWebSocketServer::incomingConnection(qintptr descriptor)
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++connections;
    handshakeDone = false;
    clientGone = false;
    requestHead.clear();
    requestTarget.clear();
    frames.clear();
    m_in.clear();
    m_client = socket;
    connect(socket, &QSslSocket::readyRead, this, &FakeWebSocketServer::onReadable);
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        if (socket == m_client)
            clientGone = true;
    });
    if (m_tls) {
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
    }
}

void FakeWebSocketServer::onReadable()
{
    if (!m_client)
        return;
    m_in += m_client->readAll();
    if (!handshakeDone) {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        requestHead = m_in.left(end + 4);
        m_in.remove(0, end + 4);
        requestTarget = requestHead.left(requestHead.indexOf("\r\n")).split(' ').value(1);
        QByteArray key;
        for (const QByteArray &line : requestHead.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "sec-websocket-key")
                key = line.mid(colon + 1).trimmed();
        }
        if (handshakeStatus != 101) {
            m_client->write("HTTP/1.1 " + QByteArray::number(handshakeStatus)
                + " Nope\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_client->disconnectFromHost();
            return;
        }
        QByteArray accept
            = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                  .toBase64();
        if (wrongAccept) // one in 64 real answers begins with any given character: change it, never keep it
            accept[0] = accept[0] == 'x' ? 'y' : 'x';
        m_client->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: "
            + accept + "\r\n\r\n");
        handshakeDone = true;
    }
    for (;;) {
        if (m_in.size() < 2)
            return;
        const auto b0 = quint8(m_in[0]);
        const auto b1 = quint8(m_in[1]);
        quint64 length = b1 & 0x7F;
        qsizetype head = 2;
        if (length == 126)
            head += 2;
        else if (length == 127)
            head += 8;
        const bool masked = b1 & 0x80;
        if (masked)
            head += 4;
        if (m_in.size() < head)
            return;
        if (length == 126)
            length = qFromBigEndian<quint16>(m_in.constData() + 2);
        else if (length == 127)
            length = qFromBigEndian<quint64>(m_in.constData() + 2);
        if (quint64(m_in.size()) < head + length)
            return;
        WebSocketFrame frame;
        frame.opcode = b0 & 0x0F;
        frame.fin = b0 & 0x80;
        frame.masked = masked;
        frame.payload = m_in.mid(head, qsizetype(length));
        if (masked) {
            const char *mask = m_in.constData() + head - 4;
            for (qsizetype i = 0; i < frame.payload.size(); ++i)
                frame.payload[i] = char(frame.payload[i] ^ mask[i % 4]);
        }
        m_in.remove(0, head + qsizetype(length));
        frames.append(frame);
        if (frame.opcode == 0x8 && answerClose) {
            sendFrame(0x8, frame.payload.left(2));
            m_client->disconnectFromHost();
        }
        emit frameReceived();
    }
}

void FakeWebSocketServer::sendFrame(quint8 opcode, const QByteArray &payload, bool fin, bool mask)
{
    if (!m_client)
        return;
    QByteArray frame;
    frame.append(char((fin ? 0x80 : 0) | opcode));
    const quint64 length = quint64(payload.size());
    const char maskBit = mask ? char(0x80) : char(0);
    if (length < 126) {
        frame.append(char(maskBit | char(length)));
    } else if (length <= 0xFFFF) {
        frame.append(char(maskBit | 126));
        frame.append(char(length >> 8)).append(char(length & 0xFF));
    } else {
        frame.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xFF));
    }
    if (mask)
        frame.append(QByteArray(4, '\0'));
    frame.append(payload);
    m_client->write(frame);
}

void FakeWebSocketServer::sendClose(int status, const QByteArray &reason)
{
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(quint16(status), payload.data());
    sendFrame(0x8, payload + reason);
}

void FakeWebSocketServer::sendRaw(const QByteArray &bytes)
{
    if (m_client)
        m_client->write(bytes);
}

void FakeWebSocketServer::drop()
{
    if (m_client) {
        m_client->flush();
        m_client->disconnectFromHost();
    }
}

} // namespace Tarnwick::Test
