#pragma once

#include "core/config/Configuration.h"
#include "core/net/HttpClient.h"
#include "core/identity/IProfilePhotoService.h"

#include <QUrl>
#include <memory>

namespace Tarnwick::Core {

// The signed-in user's photo from Microsoft Graph: the 48 by 48 photo, else the default one.
// Sent directly on its own client (no "Azure" log line); any failure but the caller's own
// cancellation gives no photo.
class ProfilePhotoService : public IProfilePhotoService {
public:
    static constexpr qint64 maxPhotoBytes = 4 * 1024 * 1024;

    explicit ProfilePhotoService(
        std::shared_ptr<HttpClient> client, QUrl graph = QUrl(QString::fromLatin1(Configuration::Graph)));

    QCoro::Task<std::optional<QByteArray>> getMyPhotoAsync(
        std::shared_ptr<TokenCredential> credential, std::optional<QString> tenantId, std::stop_token stop) override;

private:
    QCoro::Task<std::optional<QByteArray>> fetchAsync(
        std::shared_ptr<TokenCredential> credential, std::optional<QString> tenantId, std::stop_token stop);

    std::shared_ptr<HttpClient> m_client;
    QString m_graph; // without a trailing slash
};

} // namespace Tarnwick::Core
