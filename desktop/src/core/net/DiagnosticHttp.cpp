#include "core/net/DiagnosticHttp.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <cmath>
#include <typeinfo>

namespace Tarnwick::Core::Diagnostics {

namespace {
const QString area = QStringLiteral("Azure");
}

QString DiagnosticHttp::milliseconds(std::chrono::steady_clock::duration elapsed)
{
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    return QString::number(qint64(std::nearbyint(ms)));
}

QString DiagnosticHttp::where(const QUrl &address)
{
    if (!address.isRelative())
        return address.host() + address.path(QUrl::FullyEncoded);
    QString written = address.toString();
    const qsizetype query = written.indexOf(u'?');
    return query < 0 ? written : written.left(query);
}

void DiagnosticHttp::write(
    const QByteArray &method, const QUrl &address, int statusCode, std::chrono::steady_clock::duration elapsed)
{
    if (!DiagnosticLog::isOn())
        return;
    DiagnosticLog::write(area,
        QString::fromLatin1(method) + u' ' + where(address) + u' ' + QString::number(statusCode)
            + QStringLiteral(" in ") + milliseconds(elapsed) + QStringLiteral(" ms"));
}

void DiagnosticHttp::failed(const QByteArray &method, const QUrl &address, std::chrono::steady_clock::duration elapsed,
    std::exception_ptr failure)
{
    if (!DiagnosticLog::isOn())
        return;
    DiagnosticLog::error(area,
        QString::fromLatin1(method) + u' ' + where(address) + QStringLiteral(" after ") + milliseconds(elapsed)
            + QStringLiteral(" ms"),
        std::move(failure));
}

QCoro::Task<HttpResponse> DiagnosticHttp::sendAsync(HttpClient &client, HttpRequest request, std::stop_token stop)
{
    const auto start = std::chrono::steady_clock::now();
    const QByteArray method = request.method;
    const QUrl address = request.url;
    try {
        HttpResponse response = co_await client.sendAsync(std::move(request), stop);
        write(method, address, response.statusCode(), std::chrono::steady_clock::now() - start);
        co_return response;
    } catch (const Error &e) {
        // Only the client's own two failures, by exact type; the caller's cancellation is not one.
        const bool transport = typeid(e) == typeid(HttpRequestError);
        const bool timedOut = typeid(e) == typeid(HttpTimeout) && !stop.stop_requested();
        if (transport || timedOut)
            failed(method, address, std::chrono::steady_clock::now() - start, std::current_exception());
        throw;
    }
}

} // namespace Tarnwick::Core::Diagnostics
