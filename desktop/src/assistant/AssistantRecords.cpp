#include "AssistantRecords.h"

#include <QLocale>

namespace Tarnwick::Assistant {

QString toString(AssistantRole role)
{
    switch (role) {
    case AssistantRole::User:
        return QStringLiteral("User");
    case AssistantRole::Assistant:
        return QStringLiteral("Assistant");
    case AssistantRole::Action:
        return QStringLiteral("Action");
    case AssistantRole::Result:
        return QStringLiteral("Result");
    }
    return QString::number(int(role));
}

QString toString(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::Anthropic:
        return QStringLiteral("Anthropic");
    case AssistantProvider::OpenAI:
        return QStringLiteral("OpenAI");
    }
    return QString::number(int(provider));
}

namespace RecordText {

QString of(const OptionalString &value)
{
    return value.value_or(QString());
}
QString of(const QString &value)
{
    return value;
}
QString of(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
QString of(qint64 value)
{
    return QString::number(value);
}

QString of(const std::optional<QDateTime> &value)
{
    if (!value)
        return {};
    // The invariant date-and-time form with its offset: MM/dd/yyyy HH:mm:ss +hh:mm.
    const int offset = value->offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QLocale::c().toString(*value, QStringLiteral("MM/dd/yyyy HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString record(const char *type, std::initializer_list<std::pair<const char *, QString>> members)
{
    QString out = QLatin1String(type) + QStringLiteral(" { ");
    bool first = true;
    for (const auto &[name, value] : members) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(name) + QStringLiteral(" = ") + value;
    }
    return out + QStringLiteral(" }");
}

} // namespace RecordText

using namespace RecordText;

QString AssistantImage::toString() const
{
    return record("AssistantImage", {{"MediaType", of(mediaType)}, {"Data", of(data)}});
}

QString AssistantMessage::toString() const
{
    return record("AssistantMessage",
        {{"Role", Assistant::toString(role)}, {"Text", of(text)}, {"CallId", of(callId)}, {"Action", of(action)},
            {"Arguments", of(arguments)}, {"Images", of(images, "AssistantImage")}});
}

QString AssistantAction::toString() const
{
    return record("AssistantAction",
        {{"Name", of(name)}, {"Description", of(description)}, {"Parameters", of(parameters)},
            {"Changes", of(changes)}});
}

QString AssistantCall::toString() const
{
    return record("AssistantCall", {{"Id", of(id)}, {"Name", of(name)}, {"Arguments", of(arguments)}});
}

QString AssistantContext::toString() const
{
    return record("AssistantContext",
        {{"Tool", of(tool)}, {"Platform", of(platform)}, {"Dialect", of(dialect)}, {"SignedInAs", of(signedInAs)},
            {"Server", of(server)}, {"Database", of(database)}, {"Target", of(target)}, {"Selection", of(selection)},
            {"Objects", of(objects)}, {"Differences", of(differences)}, {"Statistics", of(statistics)},
            {"Rules", of(rules)}, {"Output", of(output)}});
}

QString AssistantRequest::toString() const
{
    return record("AssistantRequest",
        {{"Context", context.toString()}, {"History", of(history, "AssistantMessage")}, {"Task", of(task)},
            {"Actions", of(actions, "AssistantAction")}, {"Images", of(images, "AssistantImage")}});
}

bool AssistantReply::wasCut() const
{
    return stopReason && (*stopReason == QLatin1String("max_tokens") || *stopReason == QLatin1String("length"));
}

QString AssistantReply::toString() const
{
    return record("AssistantReply",
        {{"Text", of(text)}, {"Model", of(model)}, {"InputTokens", of(qint64(inputTokens))},
            {"OutputTokens", of(qint64(outputTokens))}, {"StopReason", of(stopReason)}, {"Refused", of(refused)},
            {"Calls", of(calls, "AssistantCall")}, {"WasCut", of(wasCut())}, {"NeedsActions", of(needsActions())}});
}

QString AssistantModel::toString() const
{
    return record("AssistantModel", {{"Id", of(id)}, {"Name", of(name)}, {"Released", of(released)}});
}

namespace {

size_t hashOf(const OptionalString &s, size_t seed)
{
    return s ? ::qHash(*s, seed) : ::qHash(-1, seed);
}

template <typename T> size_t hashOf(const ReadOnlyList<T> &list, size_t seed)
{
    return ::qHash(reinterpret_cast<quintptr>(list.get()), seed);
}

} // namespace

size_t qHash(const AssistantImage &r, size_t seed)
{
    return qHashMulti(seed, r.mediaType, r.data);
}

size_t qHash(const AssistantMessage &r, size_t seed)
{
    seed = qHashMulti(seed, int(r.role));
    for (const auto *s : {&r.text, &r.callId, &r.action, &r.arguments})
        seed = hashOf(*s, seed);
    return hashOf(r.images, seed);
}

size_t qHash(const AssistantAction &r, size_t seed)
{
    return qHashMulti(seed, r.name, r.description, r.parameters, r.changes);
}

size_t qHash(const AssistantCall &r, size_t seed)
{
    return qHashMulti(seed, r.id, r.name, r.arguments);
}

size_t qHash(const AssistantContext &r, size_t seed)
{
    for (const auto *s : {&r.tool, &r.platform, &r.dialect, &r.signedInAs, &r.server, &r.database, &r.target,
             &r.selection, &r.objects, &r.differences, &r.statistics, &r.rules, &r.output})
        seed = hashOf(*s, seed);
    return seed;
}

size_t qHash(const AssistantRequest &r, size_t seed)
{
    seed = qHash(r.context, seed);
    seed = hashOf(r.history, seed);
    seed = ::qHash(r.task, seed);
    seed = hashOf(r.actions, seed);
    return hashOf(r.images, seed);
}

size_t qHash(const AssistantReply &r, size_t seed)
{
    seed = qHashMulti(seed, r.text, r.model, r.inputTokens, r.outputTokens);
    seed = hashOf(r.stopReason, seed);
    seed = qHashMulti(seed, r.refused);
    return hashOf(r.calls, seed);
}

size_t qHash(const AssistantModel &r, size_t seed)
{
    seed = qHashMulti(seed, r.id, r.name);
    return r.released ? ::qHash(r.released->toMSecsSinceEpoch(), seed) : ::qHash(-1, seed);
}

} // namespace Tarnwick::Assistant
