#pragma once

#include "AssistantRecords.h"
#include "AssistantSettings.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <stop_token>

namespace Tarnwick::Assistant {

// Receives each piece of answer text; the client waits for it before reading on.
using TextCallback = std::function<QCoro::Task<void>(QString piece)>;

// An AI provider client.
class IAssistantProvider {
public:
    virtual ~IAssistantProvider() = default;

    // Sends the system text, the messages (repaired, ending with the user turn) and the actions,
    // and reads the streamed answer. Throws AssistantException for worded failures.
    virtual QCoro::Task<AssistantReply> askAsync(AssistantSettings settings, QString key, QString system,
        QList<AssistantMessage> messages, QList<AssistantAction> actions, TextCallback onText, std::stop_token stop)
        = 0;

    // The provider's models, newest first (undated last), then by id.
    virtual QCoro::Task<QList<AssistantModel>> listModelsAsync(
        AssistantSettings settings, QString key, std::stop_token stop)
        = 0;
};

} // namespace Tarnwick::Assistant
