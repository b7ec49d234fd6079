#pragma once

#include "AssistantRecords.h"
#include "SseReader.h"

#include "core/storage/JsonWriter.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace Tarnwick::Core {
class HttpClient;
}

namespace Tarnwick::Assistant {

// A request body ready to send.
struct JsonContent {
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
};

// One request to a provider, headers in the order they are sent.
struct ProviderRequest {
    QByteArray method;
    QString url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<JsonContent> content;
};

// A successful response whose body has not been read yet.
class ProviderResponse {
public:
    virtual ~ProviderResponse() = default;
    // The body as it streams in; the response keeps serving it until it is destroyed.
    virtual std::unique_ptr<ByteSource> body() = 0;
    // The whole body as text.
    virtual QCoro::Task<QString> readAllAsync(std::stop_token stop) = 0;
};

// What both provider clients share: error wording, JSON body helpers and the one HTTP client.
// A tool call gathered from streamed deltas, keyed by its index in the answer.
struct StreamedCall {
    QString id, name, arguments;
};

class ProviderHttp {
public:
    // The message to show from an error body: the provider's "error.message" when there is
    // one, else the body; the key masked, secrets scrubbed, trimmed, cut to 400 characters.
    static QString errorMessage(const QString &body, const OptionalString &key);

    // Writes JSON text as a value (blank text as {}, invalid text as {}), keeping its member order.
    static void writeJson(Core::JsonWriter &writer, const OptionalString &json);

    // Messages grouped into provider turns: every User and Assistant message alone, runs of
    // Action messages together, runs of Result messages together.
    static QList<QList<AssistantMessage>> turns(const QList<AssistantMessage> &messages);

    // Compact JSON content of what the callback writes.
    static JsonContent json(const std::function<void(Core::JsonWriter &)> &write);

    // The one client of every provider request (600-second time-out).
    static Core::HttpClient &client();
    // Replaces the shared client (tests trust their own CA or shorten the time-out).
    static void useClient(std::shared_ptr<Core::HttpClient> client);

    // Sends through the shared client and gives a success response (200 to 299); every other
    // status becomes a worded AssistantException that opens with the provider's name and never
    // shows the key. Failures of the send itself pass through.
    static QCoro::Task<std::unique_ptr<ProviderResponse>> sendAsync(
        ProviderRequest request, QString providerName, QString key, std::stop_token stop);
    // The worded failure for an error status.
    static QString statusMessage(int status, const QString &providerName, const QString &body, const QString &key);

    // Newest release first, undated models last, then by id (ordinal).
    static void sortModels(QList<AssistantModel> &models);

    // The gathered calls in index order, empty arguments read as "{}"; null when there are none.
    static ReadOnlyList<AssistantCall> assembledCalls(const std::map<int, StreamedCall> &calls);

    // The text cut to its first 400 UTF-16 units and "..." when longer.
    static constexpr qsizetype MaxErrorLength = 400;
};

} // namespace Tarnwick::Assistant
