#include "AssistantService.h"

#include "AssistantException.h"
#include "AssistantImages.h"
#include "AssistantPrompt.h"
#include "providers/AnthropicProvider.h"
#include "providers/OpenAIProvider.h"

#include "core/net/HttpClient.h"
#include "core/diagnostics/SecretScrubber.h"

namespace Tarnwick::Assistant {

const QString AssistantService::ContinuationTask = QStringLiteral("Carry on with the results of the actions above.");
const QString AssistantService::TestQuestion = QStringLiteral("Reply with the single word OK.");

namespace {

const QString NotSetUp = QStringLiteral(
    "The assistant is not set up. Pick a provider and a model, and save its key, with: tarnwick assistant setup");

bool isBlank(const OptionalString &text)
{
    return !text || text->trimmed().isEmpty();
}

// Words the two failures of the request itself; everything else passes through.
template <typename T>
QCoro::Task<T> worded(QCoro::Task<T> call, const AssistantSettings &settings, std::stop_token stop)
{
    std::exception_ptr failure;
    QString message;
    try {
        co_return co_await std::move(call);
    } catch (const Core::HttpRequestError &e) {
        failure = std::current_exception();
        message = QStringLiteral("Could not reach ") + settings.providerName() + QStringLiteral(" at ")
            + settings.endpointOrDefault() + QStringLiteral(": ") + Core::SecretScrubber::scrub(e.message());
    } catch (const Core::HttpTimeout &) {
        if (stop.stop_requested())
            throw;
        failure = std::current_exception();
        message = settings.providerName() + QStringLiteral(" took too long to answer.");
    }
    throw AssistantException(message, failure);
}

} // namespace

AssistantService::AssistantService(
    AssistantSettingsStore store, AssistantSecrets secrets, std::shared_ptr<IAssistantProvider> providerOverride)
    : m_override(std::move(providerOverride))
    , m_store(std::move(store))
    , m_secrets(std::move(secrets))
{
}

std::shared_ptr<IAssistantProvider> AssistantService::providerFor(AssistantProvider provider)
{
    if (provider == AssistantProvider::OpenAI)
        return std::make_shared<Providers::OpenAIProvider>();
    return std::make_shared<Providers::AnthropicProvider>();
}

AssistantSettings AssistantService::ready() const
{
    std::optional<AssistantSettings> loaded;
    try {
        loaded = m_store.load();
    } catch (const Core::Error &) {
        loaded.reset();
    }
    if (!loaded)
        throw AssistantException(NotSetUp);
    return loaded->checked();
}

QList<AssistantMessage> AssistantService::messages(const AssistantRequest &request)
{
    const QList<AssistantMessage> history = request.history ? *request.history : QList<AssistantMessage>();
    QList<AssistantMessage> list;
    for (qsizetype i = std::max<qsizetype>(0, history.size() - HistoryWindow); i < history.size(); ++i) {
        const auto &m = history[i];
        if ((m.role == AssistantRole::User || m.role == AssistantRole::Assistant) && isBlank(m.text))
            continue;
        list.append({m.role, Core::SecretScrubber::scrub(m.text.value_or(QString())), m.callId, m.action,
            m.arguments ? OptionalString(Core::SecretScrubber::scrub(*m.arguments)) : std::nullopt, nullptr});
    }
    while (!list.isEmpty() && list.front().role != AssistantRole::User)
        list.removeFirst();
    while (list.size() >= 2 && list[1].role == AssistantRole::Result)
        list.removeAt(1);
    if (!list.isEmpty() && list.back().role == AssistantRole::User)
        list.removeLast();
    while (!list.isEmpty() && list.back().role == AssistantRole::Action)
        list.removeLast();

    QString task = request.task;
    if (task.trimmed().isEmpty() && !list.isEmpty() && list.back().role == AssistantRole::Result)
        task = ContinuationTask;
    AssistantImages::check(request.images);
    list.append({AssistantRole::User, AssistantPrompt::contextBlock(request.context, task), std::nullopt, std::nullopt,
        std::nullopt, request.images && !request.images->isEmpty() ? request.images : nullptr});
    return list;
}

QCoro::Task<AssistantReply> AssistantService::askAsync(
    AssistantRequest request, TextCallback onText, std::stop_token stop)
{
    const AssistantSettings settings = ready();
    const auto key = m_secrets.store().get(AssistantSecrets::key(settings.provider));
    if (!key)
        throw AssistantException(QStringLiteral("The ") + settings.providerName()
            + QStringLiteral(" key is not saved. Save it with: tarnwick assistant setup"));
    AssistantSecrets::checkWellFormed(*key);
    const auto list = messages(request);
    const auto provider = m_override ? m_override : providerFor(settings.provider);
    const QList<AssistantAction> actions = request.actions ? *request.actions : QList<AssistantAction>();
    co_return co_await worded(
        provider->askAsync(settings, *key, AssistantPrompt::System, list, actions, std::move(onText), stop), settings,
        stop);
}

QCoro::Task<QList<AssistantModel>> AssistantService::modelsAsync(
    AssistantProvider provider, OptionalString endpoint, OptionalString key, std::stop_token stop)
{
    const AssistantSettings settings = AssistantSettings {provider, endpoint, QStringLiteral("list")}.checked();
    QString useKey;
    if (isBlank(key)) {
        const auto saved = m_secrets.store().get(AssistantSecrets::key(provider));
        if (!saved)
            throw AssistantException(QStringLiteral("The ") + settings.providerName()
                + QStringLiteral(" key is not saved. Give it, or save it with: tarnwick assistant setup"));
        useKey = *saved;
    } else {
        useKey = key->trimmed();
    }
    AssistantSecrets::checkWellFormed(useKey);
    const auto client = m_override ? m_override : providerFor(provider);
    co_return co_await worded(client->listModelsAsync(settings, useKey, stop), settings, stop);
}

QCoro::Task<AssistantReply> AssistantService::testAsync(std::stop_token stop)
{
    AssistantRequest request;
    request.context.tool = QStringLiteral("Tarnwick");
    request.task = TestQuestion;
    co_return co_await askAsync(std::move(request), nullptr, stop);
}

} // namespace Tarnwick::Assistant
