#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace Tarnwick::Assistant {

enum class AssistantRole { User = 0, Assistant = 1, Action = 2, Result = 3 };
enum class AssistantProvider { Anthropic = 0, OpenAI = 1 };

QString toString(AssistantRole role);
QString toString(AssistantProvider provider);

using OptionalString = std::optional<QString>;

// Read-only lists shared between records; records compare them by identity, never by content.
template <typename T> using ReadOnlyList = std::shared_ptr<const QList<T>>;

template <typename T> ReadOnlyList<T> makeList(QList<T> items)
{
    return std::make_shared<const QList<T>>(std::move(items));
}

struct AssistantImage {
    QString mediaType;
    QString data;

    bool operator==(const AssistantImage &) const = default;
    QString toString() const;
};

struct AssistantMessage {
    AssistantRole role = AssistantRole::User;
    OptionalString text;
    OptionalString callId;
    OptionalString action;
    OptionalString arguments;
    ReadOnlyList<AssistantImage> images;

    bool operator==(const AssistantMessage &) const = default;
    QString toString() const;
};

struct AssistantAction {
    QString name;
    QString description;
    QString parameters;
    bool changes = false;

    bool operator==(const AssistantAction &) const = default;
    QString toString() const;
};

struct AssistantCall {
    QString id;
    QString name;
    QString arguments;

    bool operator==(const AssistantCall &) const = default;
    QString toString() const;
};

struct AssistantContext {
    OptionalString tool;
    OptionalString platform;
    OptionalString dialect;
    OptionalString signedInAs;
    OptionalString server;
    OptionalString database;
    OptionalString target;
    OptionalString selection;
    OptionalString objects;
    OptionalString differences;
    OptionalString statistics;
    OptionalString rules;
    OptionalString output;

    bool operator==(const AssistantContext &) const = default;
    QString toString() const;
};

struct AssistantRequest {
    AssistantContext context;
    ReadOnlyList<AssistantMessage> history = makeList<AssistantMessage>({});
    QString task;
    ReadOnlyList<AssistantAction> actions;
    ReadOnlyList<AssistantImage> images;

    bool operator==(const AssistantRequest &) const = default;
    QString toString() const;
};

struct AssistantReply {
    QString text;
    QString model;
    qint32 inputTokens = 0;
    qint32 outputTokens = 0;
    OptionalString stopReason;
    bool refused = false;
    ReadOnlyList<AssistantCall> calls;

    // The answer stopped at the model's output limit.
    bool wasCut() const;
    bool needsActions() const { return calls && !calls->isEmpty(); }

    bool operator==(const AssistantReply &) const = default;
    QString toString() const;
};

struct AssistantModel {
    QString id;
    QString name;
    // Compared by the instant it denotes, whatever its offset.
    std::optional<QDateTime> released;

    bool operator==(const AssistantModel &) const = default;
    QString toString() const;
};

size_t qHash(const AssistantImage &r, size_t seed = 0);
size_t qHash(const AssistantMessage &r, size_t seed = 0);
size_t qHash(const AssistantAction &r, size_t seed = 0);
size_t qHash(const AssistantCall &r, size_t seed = 0);
size_t qHash(const AssistantContext &r, size_t seed = 0);
size_t qHash(const AssistantRequest &r, size_t seed = 0);
size_t qHash(const AssistantReply &r, size_t seed = 0);
size_t qHash(const AssistantModel &r, size_t seed = 0);

namespace RecordText {
// Pieces of the printed form "Type { Member = value, ... }" shared by every record.
QString of(const OptionalString &value);
QString of(const QString &value);
QString of(bool value);
QString of(qint64 value);
QString of(const std::optional<QDateTime> &value);
// A list prints as the list object, never its items.
template <typename T> QString of(const ReadOnlyList<T> &list, const char *itemType)
{
    return list
        ? QStringLiteral("System.Collections.Generic.List`1[Tarnwick.Assistant.%1]").arg(QLatin1String(itemType))
        : QString();
}
QString record(const char *type, std::initializer_list<std::pair<const char *, QString>> members);
} // namespace RecordText

} // namespace Tarnwick::Assistant
