#pragma once

#include "core/identity/TokenCredential.h"
#include "core/net/HttpClient.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core::Resources {

// One authenticated JSON call to Azure Resource Manager; no retries, paging or caching.
class AzureRestClient {
public:
    // The most an answer may hold, a page of a list included; past it the call fails with
    // HttpBodyTooLarge.
    static constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;

    AzureRestClient(std::shared_ptr<TokenCredential> credential, std::shared_ptr<HttpClient> client);

    // The process-wide client for Resource Manager calls, made on first use (UI thread).
    static std::shared_ptr<HttpClient> shared();

    // The parsed answer, or no value for a successful answer with a blank body. A failure status
    // throws AzureRestException; a successful body that is not JSON throws Error; token, transport,
    // time-out (over the whole answer) and cancellation failures reach the caller unchanged.
    QCoro::Task<std::optional<QJsonDocument>> sendAsync(QByteArray method, QString address, QString scope,
        std::optional<QString> body, std::optional<QString> tenantId, std::stop_token stop = {});

    // "code: message" of the answer's error object, else the reason, else "Unknown error".
    static QString readError(const QString &body, const std::optional<QString> &reason);
    // The standard reason phrase of a status code, or empty for an unknown one.
    static QString standardReason(int statusCode);

private:
    std::shared_ptr<TokenCredential> m_credential;
    std::shared_ptr<HttpClient> m_client;
};

} // namespace Tarnwick::Core::Resources
