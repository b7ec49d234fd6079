#include "core/identity/DiagnosticCredential.h"

#include "core/net/DiagnosticHttp.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/net/HttpClient.h"

#include <QLocale>

namespace Tarnwick::Core::Diagnostics {

namespace {
const QString area = QStringLiteral("Token");
}

DiagnosticCredential::DiagnosticCredential(std::shared_ptr<TokenCredential> inner, QString label)
    : m_inner(std::move(inner))
    , m_label(std::move(label))
{
}

QString DiagnosticCredential::describe(const TokenRequestContext &context)
{
    const bool home = !context.tenantId || context.tenantId->trimmed().isEmpty();
    return context.scopes.join(u' ') + QStringLiteral(" in ")
        + (home ? QStringLiteral("the home tenant") : QStringLiteral("tenant ") + *context.tenantId);
}

void DiagnosticCredential::got(
    const TokenRequestContext &context, const AccessToken &token, std::chrono::steady_clock::time_point start) const
{
    if (!DiagnosticLog::isOn())
        return;
    const QString until = QLocale::c().toString(token.expiresOn.toUTC(), QStringLiteral("HH:mm:ss"));
    DiagnosticLog::write(area,
        QStringLiteral("Got a token for ") + describe(context) + QStringLiteral(" with ") + m_label
            + QStringLiteral(" in ") + DiagnosticHttp::milliseconds(std::chrono::steady_clock::now() - start)
            + QStringLiteral(" ms, good until ") + until + QStringLiteral(" UTC"));
}

QCoro::Task<AccessToken> DiagnosticCredential::getTokenAsync(TokenRequestContext context, std::stop_token stop)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        AccessToken token = co_await m_inner->getTokenAsync(context, stop);
        got(context, token, start);
        co_return token;
    } catch (const OperationCanceled &) {
        throw;
    } catch (const HttpTimeout &) {
        // The HTTP client's time-out is a cancellation too.
        throw;
    } catch (...) {
        DiagnosticLog::error(area,
            QStringLiteral("A token for ") + describe(context) + QStringLiteral(" with ") + m_label,
            std::current_exception());
        throw;
    }
}

} // namespace Tarnwick::Core::Diagnostics
