#include "AssistantException.h"
#include "AssistantSecrets.h"
#include "ProviderHttp.h"

#include "core/diagnostics/SecretScrubber.h"
#include "core/net/DiagnosticHttp.h"
#include "core/net/HttpClient.h"
#include "core/net/SharedHttpClient.h"

#include <chrono>

namespace Tarnwick::Assistant {

namespace {

Core::SharedHttpClient &sharedClient()
{
    static Core::SharedHttpClient client([] { return std::make_shared<Core::HttpClient>(std::chrono::seconds(600)); });
    return client;
}

// A list of models, read whole; an event stream is read as it comes and has no such cap.
constexpr qint64 MaxWholeBodyBytes = 16 * 1024 * 1024;

// A body read that breaks off comes after the provider answered: its failure is the HTTP client's own message,
// scrubbed, not the wording of a provider that could not be reached. Callers pass the read as a named local
// (g++ 12 may destroy a temporary argument inside a co_await expression twice).
template <typename T>
QCoro::Task<T> afterTheAnswerBegan(QCoro::Task<T> read)
{
    std::exception_ptr failure;
    QString message;
    try {
        co_return co_await std::move(read);
    } catch (const Core::HttpRequestError &e) {
        failure = std::current_exception();
        message = Core::SecretScrubber::scrub(e.message());
    }
    throw AssistantException(message, failure);
}

class HttpByteSource : public ByteSource {
public:
    explicit HttpByteSource(std::shared_ptr<Core::HttpResponse> response)
        : m_response(std::move(response))
    {
    }
    QCoro::Task<std::optional<QByteArray>> readAsync(std::stop_token stop) override
    {
        auto read = m_response->readChunkAsync(stop);
        co_return co_await afterTheAnswerBegan(std::move(read));
    }

private:
    std::shared_ptr<Core::HttpResponse> m_response;
};

class HttpProviderResponse : public ProviderResponse {
public:
    explicit HttpProviderResponse(Core::HttpResponse response)
        : m_response(std::make_shared<Core::HttpResponse>(std::move(response)))
    {
    }
    std::unique_ptr<ByteSource> body() override { return std::make_unique<HttpByteSource>(m_response); }
    QCoro::Task<QString> readAllAsync(std::stop_token stop) override
    {
        auto read = m_response->readTextAsync(stop, MaxWholeBodyBytes);
        co_return co_await afterTheAnswerBegan(std::move(read));
    }

private:
    std::shared_ptr<Core::HttpResponse> m_response;
};

// The message is taken from the whole error document, which must therefore be read whole; the cap only
// keeps a broken or hostile endpoint from streaming without end.
constexpr qsizetype MaxErrorBodyBytes = 4 * 1024 * 1024;

QCoro::Task<QString> readErrorBody(Core::HttpResponse &response, std::stop_token stop)
{
    QByteArray body;
    while (body.size() <= MaxErrorBodyBytes) {
        auto read = response.readChunkAsync(stop);
        auto chunk = co_await afterTheAnswerBegan(std::move(read));
        if (!chunk)
            break;
        body += *chunk;
    }
    co_return QString::fromUtf8(body.left(MaxErrorBodyBytes));
}

} // namespace

Core::HttpClient &ProviderHttp::client()
{
    // Kept alive by the shared holder until the application ends.
    return *sharedClient().get();
}

void ProviderHttp::useClient(std::shared_ptr<Core::HttpClient> client)
{
    sharedClient().replace(std::move(client));
}

QCoro::Task<std::unique_ptr<ProviderResponse>> ProviderHttp::sendAsync(
    ProviderRequest request, QString providerName, QString key, std::stop_token stop)
{
    // The key goes into a header: a key that could end the header line never leaves.
    AssistantSecrets::checkWellFormed(key);
    Core::HttpRequest http(request.method, QUrl(request.url));
    for (const auto &[name, value] : request.headers)
        http.headers.append({name, value});
    if (request.content)
        http.setBody(request.content->body, request.content->contentType);
    // The key must never follow a redirect to another host.
    http.carriesCredential = true;

    auto response = co_await Core::Diagnostics::DiagnosticHttp::sendAsync(client(), std::move(http), stop);
    if (response.isSuccess())
        co_return std::make_unique<HttpProviderResponse>(std::move(response));
    const int status = response.statusCode();
    const QString body = co_await readErrorBody(response, stop);
    throw AssistantException(statusMessage(status, providerName, body, key));
}

} // namespace Tarnwick::Assistant
