#pragma once

#include "core/Error.h"
#include "core/net/HttpClient.h"
#include "core/updates/UpdateCheckResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core::Updates {

// An unacceptable argument, such as a manifest address that is not https.
class ArgumentError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("System.ArgumentException"); }
};

// Asks the maker's release manifest whether a newer release is out. Expected problems (no
// connection, an unreadable answer) come back as a result with a problem text, never as failures.
class UpdateClient {
public:
    // The most a manifest may hold; a longer one is an answer that cannot be read.
    static constexpr qint64 MaxAnswerBytes = 1024 * 1024;

    // Null values take the defaults: one shared client with a 30-second time-out, the address of
    // TARNWICK_UPDATE_URL else the built-in manifest, and runningVersion(). Throws ArgumentError
    // when the address is not acceptable.
    explicit UpdateClient(std::shared_ptr<HttpClient> client = nullptr, std::optional<QString> address = std::nullopt,
        std::optional<QString> running = std::nullopt);

    const QUrl &address() const { return m_address; }
    const QString &running() const { return m_running; }

    // The caller's cancellation reaches the caller; other unexpected failures do too.
    QCoro::Task<UpdateCheckResult> checkAsync(std::stop_token stop = {});

    // The version stamped by the build, without build metadata after "+"; "unknown" when blank.
    static QString runningVersion();
    // The trimmed address when it is https, or http on a loopback host; otherwise ArgumentError.
    static QUrl addressOf(const QString &text);
    // The text for the problem codes "network" and "answer".
    static QString describe(const QString &code);
    UpdateCheckResult fail(const QString &code) const;
    // The manifest in the response's body, or nothing when it is not a readable answer (longer
    // than MaxAnswerBytes included).
    static QCoro::Task<std::optional<UpdateAnswer>> readAnswerAsync(HttpResponse &response, std::stop_token stop);
    static std::optional<UpdateAnswer> parseAnswer(const QByteArray &body);
    // Two to four non-negative integers separated by dots.
    static std::optional<QList<int>> parseVersion(const QString &text);
    // A missing part is lower than any present one: 1.2 < 1.2.0.
    static int compareVersions(const QList<int> &a, const QList<int> &b);

    // The host named in the problem texts: that of the built-in manifest address.
    static QString downloadHost();

private:
    std::shared_ptr<HttpClient> m_client;
    QUrl m_address;
    QString m_running;
};

} // namespace Tarnwick::Core::Updates
