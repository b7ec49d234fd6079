#pragma once

#include "AssistantRecords.h"
#include "AssistantSecrets.h"
#include "AssistantSettingsStore.h"
#include "IAssistantProvider.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <stop_token>

namespace Tarnwick::Assistant {

// The assistant engine's one door: loads settings and key for every call, repairs the history,
// frames the question and sends it to the provider. Keeps no conversation state.
class AssistantService {
public:
    static constexpr int HistoryWindow = 20;
    static const QString ContinuationTask;
    static const QString TestQuestion;

    AssistantService(AssistantSettingsStore store, AssistantSecrets secrets,
        std::shared_ptr<IAssistantProvider> providerOverride = nullptr);

    const std::shared_ptr<IAssistantProvider> &providerOverride() const { return m_override; }
    const AssistantSettingsStore &settingsStore() const { return m_store; }
    const AssistantSecrets &secrets() const { return m_secrets; }

    QCoro::Task<AssistantReply> askAsync(AssistantRequest request, TextCallback onText, std::stop_token stop);
    // A null or blank key means the saved one.
    QCoro::Task<QList<AssistantModel>> modelsAsync(
        AssistantProvider provider, OptionalString endpoint, OptionalString key, std::stop_token stop);
    QCoro::Task<AssistantReply> testAsync(std::stop_token stop);

    // The history made acceptable to a provider, followed by the new user turn.
    static QList<AssistantMessage> messages(const AssistantRequest &request);
    // The loaded and validated settings; throws AssistantException when not set up.
    AssistantSettings ready() const;
    static std::shared_ptr<IAssistantProvider> providerFor(AssistantProvider provider);

private:
    std::shared_ptr<IAssistantProvider> m_override;
    AssistantSettingsStore m_store;
    AssistantSecrets m_secrets;
};

} // namespace Tarnwick::Assistant
