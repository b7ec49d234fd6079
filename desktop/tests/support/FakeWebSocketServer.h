#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

namespace Tarnwick::Test {

struct WebSocketFrame {
    quint8 opcode = 0;
    bool fin = false;
    bool masked = false;
    QByteArray payload;
};

// A WebSocket server on 127.0.0.1 for one client at a time, driven from the test: it records
// the handshake and every frame the client sends (unmasked), and sends whatever frames, raw
// bytes or drops the test asks for. Plain, or TLS with a certificate the test made.
class FakeWebSocketServer : public QTcpServer {
    Q_OBJECT

public:
    explicit FakeWebSocketServer(QObject *parent = nullptr);
    ~FakeWebSocketServer() override;

    void useTls(QSslCertificate certificate, QSslKey key);
    // Listens on 127.0.0.1 with a port chosen by the system.
    bool start();
    // ws:// or wss:// on 127.0.0.1 (or the given host name) and the listening port.
    QUrl url(const QString &pathAndQuery, const QString &host = QStringLiteral("127.0.0.1")) const;

    // How the handshake is answered.
    int handshakeStatus = 101;
    bool wrongAccept = false;
    // Answer the client's close frame with a close of the same status.
    bool answerClose = true;

    // What was seen.
    int connections = 0;
    bool handshakeDone = false;
    bool clientGone = false;
    QByteArray requestHead;
    QByteArray requestTarget;
    QList<WebSocketFrame> frames;
    QList<WebSocketFrame> framesOf(quint8 opcode) const;
    QByteArray textReceived() const;

    void sendFrame(quint8 opcode, const QByteArray &payload, bool fin = true, bool mask = false);
    void sendText(const QByteArray &payload) { sendFrame(0x1, payload); }
    void sendBinary(const QByteArray &payload) { sendFrame(0x2, payload); }
    void sendClose(int status, const QByteArray &reason);
    void sendRaw(const QByteArray &bytes);
    // Drops the TCP connection without a close frame.
    void drop();

signals:
    void frameReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadable();

    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QPointer<QSslSocket> m_client;
    QByteArray m_in;
};

} // namespace Tarnwick::Test
