#include "EndlessBody.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Tarnwick::Test {

namespace {

constexpr int FloodPieceBytes = 64 * 1024;

QByteArray chunkOf(const QByteArray &piece)
{
    return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
}

// Waits until the descriptor is ready for `events`, a tenth of a second at most.
bool ready(int fd, short events)
{
    pollfd p {fd, events, 0};
    return ::poll(&p, 1, 100) > 0;
}

} // namespace

EndlessBody::EndlessBody(Pace pace, int status)
    : m_pace(pace)
    , m_status(status)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the endless server cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

EndlessBody::~EndlessBody()
{
    stop();
    m_thread.join();
    ::close(m_listener);
}

QUrl EndlessBody::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery));
}

void EndlessBody::stop()
{
    m_stopped = true;
}

void EndlessBody::serve()
{
    std::vector<std::thread> answers;
    while (!m_stopped) {
        if (!ready(m_listener, POLLIN))
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            answers.emplace_back([this, connection] { answer(connection); });
    }
    for (auto &answer : answers)
        answer.join();
}

void EndlessBody::answer(int connection)
{
    QByteArray request;
    char buffer[4096];
    while (!m_stopped && !request.contains("\r\n\r\n")) {
        if (!ready(connection, POLLIN))
            continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    if (request.contains("\r\n\r\n")) {
        ++m_requests;
        // A server elsewhere answers a network's round trip later, not the instant the request is in.
        ::poll(nullptr, 0, 100);
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status)
            + " Status\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        const QByteArray piece = m_pace == Pace::Flood ? QByteArray(FloodPieceBytes, ' ') : QByteArray(" ");
        const QByteArray chunk = chunkOf(piece);
        QByteArray out = head + chunk;
        qsizetype at = 0;
        while (!m_stopped) {
            if (at == out.size()) {
                m_sent += piece.size();
                out = chunk;
                at = 0;
                if (m_pace == Pace::Trickle)
                    ::poll(nullptr, 0, 20);
            }
            if (!ready(connection, POLLOUT))
                continue;
            const ssize_t n
                = ::send(connection, out.constData() + at, size_t(out.size() - at), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0)
                break;
            at += n;
        }
    }
    ::close(connection);
}

} // namespace Tarnwick::Test
