#include "core/updates/UpdateClient.h"

#include "core/config/Configuration.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/net/SharedHttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <chrono>

#ifndef TARNWICK_INFORMATIONAL_VERSION
#define TARNWICK_INFORMATIONAL_VERSION ""
#endif

namespace Tarnwick::Core::Updates {

namespace {

using Diagnostics::DiagnosticLog;

const QString area = QStringLiteral("Update");

std::shared_ptr<HttpClient> sharedClient()
{
    static SharedHttpClient client(
        [] { return std::make_shared<HttpClient>(std::chrono::milliseconds(std::chrono::seconds(30))); });
    return client.get();
}

QString shortTypeName(const Error &failure)
{
    const QString name = failure.typeName();
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

// A member that is a string or null; anything else makes the whole answer unreadable.
bool readMember(const QJsonObject &object, const char *name, std::optional<QString> &into)
{
    const auto found = object.constFind(QLatin1String(name));
    if (found == object.constEnd() || found->isNull())
        return true;
    if (!found->isString())
        return false;
    into = found->toString();
    return true;
}

} // namespace

UpdateClient::UpdateClient(
    std::shared_ptr<HttpClient> client, std::optional<QString> address, std::optional<QString> running)
    : m_client(client ? std::move(client) : sharedClient())
{
    if (!address) {
        const QString fromEnvironment = qEnvironmentVariable("TARNWICK_UPDATE_URL");
        address = fromEnvironment.isEmpty() ? QString::fromLatin1(Configuration::ReleaseManifest) : fromEnvironment;
    }
    m_address = addressOf(*address);
    m_running = running.value_or(runningVersion());
}

QString UpdateClient::runningVersion()
{
    const QString stamped = QStringLiteral(TARNWICK_INFORMATIONAL_VERSION);
    const QString version = stamped.left(stamped.indexOf(QLatin1Char('+')));
    return version.trimmed().isEmpty() ? QStringLiteral("unknown") : version;
}

QUrl UpdateClient::addressOf(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!HttpClient::isAcceptableAddress(url)) {
        throw ArgumentError(QStringLiteral("TARNWICK_UPDATE_URL must be an https:// address, such as ")
            + QString::fromLatin1(Configuration::ReleaseManifest) + QStringLiteral("."));
    }
    return url;
}

QString UpdateClient::downloadHost()
{
    return QUrl(QString::fromLatin1(Configuration::ReleaseManifest)).host();
}

QString UpdateClient::describe(const QString &code)
{
    const QString page = QString::fromLatin1(Configuration::DownloadPage);
    if (code == QLatin1String("network"))
        return downloadHost() + QStringLiteral(" could not be reached. Check the connection, or see ") + page
            + QStringLiteral(" in a browser.");
    return downloadHost() + QStringLiteral(" gave an answer Tarnwick could not read. See ") + page
        + QStringLiteral(" in a browser.");
}

UpdateCheckResult UpdateClient::fail(const QString &code) const
{
    UpdateCheckResult result;
    result.running = m_running;
    result.problem = describe(code);
    return result;
}

std::optional<UpdateAnswer> UpdateClient::parseAnswer(const QByteArray &body)
{
    QByteArray text = body;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    UpdateAnswer answer;
    if (!readMember(object, "version", answer.version) || !readMember(object, "date", answer.date)
        || !readMember(object, "downloads", answer.downloads) || !readMember(object, "notes", answer.notes))
        return std::nullopt;
    return answer;
}

QCoro::Task<std::optional<UpdateAnswer>> UpdateClient::readAnswerAsync(HttpResponse &response, std::stop_token stop)
{
    QByteArray body;
    try {
        body = co_await response.readAllAsync(stop, MaxAnswerBytes);
    } catch (const HttpBodyTooLarge &) {
        co_return std::nullopt;
    }
    co_return parseAnswer(body);
}

std::optional<QList<int>> UpdateClient::parseVersion(const QString &text)
{
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+){1,3}")));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QList<int> parts;
    for (const QString &piece : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        if (!ok)
            return std::nullopt; // beyond a 32-bit integer
        parts << value;
    }
    return parts;
}

int UpdateClient::compareVersions(const QList<int> &a, const QList<int> &b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size())
            return -1;
        if (i >= b.size())
            return 1;
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

QCoro::Task<UpdateCheckResult> UpdateClient::checkAsync(std::stop_token stop)
{
    auto client = m_client;
    HttpRequest request(QByteArrayLiteral("GET"), m_address);
    request.setHeader("Accept", "application/json");

    std::optional<QString> transportFailure;
    std::optional<UpdateAnswer> answer;
    bool success = false;
    try {
        HttpResponse response = co_await client->sendAsync(std::move(request), stop);
        DiagnosticLog::write(area, QStringLiteral("GET version.json ") + QString::number(response.statusCode()));
        success = response.isSuccess();
        if (success)
            answer = co_await readAnswerAsync(response, stop);
    } catch (const HttpRequestError &failure) {
        transportFailure = shortTypeName(failure);
    } catch (const HttpTimeout &failure) {
        transportFailure = shortTypeName(failure);
    }
    if (transportFailure) {
        DiagnosticLog::write(area, QStringLiteral("GET version.json failed: ") + *transportFailure);
        co_return fail(QStringLiteral("network"));
    }
    if (!success || !answer || !answer->version)
        co_return fail(QStringLiteral("answer"));
    const auto latest = parseVersion(*answer->version);
    if (!latest)
        co_return fail(QStringLiteral("answer"));

    UpdateCheckResult result;
    result.ok = true;
    result.running = m_running;
    result.latest = answer->version;
    if (answer->date) {
        static const QRegularExpression dateShape(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
        const QDate date = QDate::fromString(*answer->date, QStringLiteral("yyyy-MM-dd"));
        if (dateShape.match(*answer->date).hasMatch() && date.isValid())
            result.date = date;
    }
    result.downloads = answer->downloads;
    const auto running = parseVersion(m_running);
    result.isNewer = running && compareVersions(*running, *latest) < 0;
    co_return result;
}

} // namespace Tarnwick::Core::Updates
