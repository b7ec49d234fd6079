#include "core/identity/ProfilePhotoService.h"

#include "core/Error.h"

#include <QStringList>

namespace Tarnwick::Core {

namespace {
// Tried in this order: the small photo, then the default one.
const QStringList &photoPaths()
{
    static const QStringList paths
        = {QStringLiteral("/v1.0/me/photos/48x48/$value"), QStringLiteral("/v1.0/me/photo/$value")};
    return paths;
}
} // namespace

ProfilePhotoService::ProfilePhotoService(std::shared_ptr<HttpClient> client, QUrl graph)
    : m_client(std::move(client))
    , m_graph(graph.toString(QUrl::StripTrailingSlash))
{
}

QCoro::Task<std::optional<QByteArray>> ProfilePhotoService::getMyPhotoAsync(
    std::shared_ptr<TokenCredential> credential, std::optional<QString> tenantId, std::stop_token stop)
{
    try {
        co_return co_await fetchAsync(std::move(credential), std::move(tenantId), stop);
    } catch (const OperationCanceled &) {
        if (stop.stop_requested())
            throw;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ProfilePhotoService::fetchAsync(
    std::shared_ptr<TokenCredential> credential, std::optional<QString> tenantId, std::stop_token stop)
{
    auto client = m_client;
    const QString graph = m_graph;
    TokenRequestContext context;
    context.scopes.append(graph + QStringLiteral("/.default"));
    context.tenantId = std::move(tenantId);
    const AccessToken token = co_await credential->getTokenAsync(std::move(context), stop);
    for (const QString &path : photoPaths()) {
        HttpRequest request(QByteArrayLiteral("GET"), QUrl(graph + path));
        request.setHeader("Authorization", "Bearer " + token.token.toUtf8());
        HttpResponse response = co_await client->sendAsync(std::move(request), stop);
        if (response.statusCode() == 404)
            continue;
        if (!response.isSuccess())
            co_return std::nullopt;
        // Tested before any of the body is read, so a large photo costs no download.
        if (const auto length = response.contentLength(); length && *length > maxPhotoBytes)
            co_return std::nullopt;
        // Stops as soon as more than the cap has arrived (HttpBodyTooLarge: no photo).
        QByteArray bytes = co_await response.readAllAsync(stop, maxPhotoBytes);
        if (bytes.isEmpty())
            co_return std::nullopt;
        co_return bytes;
    }
    co_return std::nullopt;
}

} // namespace Tarnwick::Core
