#pragma once

#include "assistant/IAssistantProvider.h"
#include "assistant/ProviderHttp.h"
#include "assistant/SseReader.h"

#include <QStringList>
#include <map>

namespace Tarnwick::Assistant::Providers {

// The OpenAI Chat Completions API: one streamed request per round, and the chat model list.
class OpenAIProvider : public IAssistantProvider {
public:
    static const QStringList ExcludedWords;
    static constexpr int MaxCompletionTokens = 16000;

    // Whether a listed model is one for chat.
    static bool isChatModel(const QString &id);

    QCoro::Task<AssistantReply> askAsync(AssistantSettings settings, QString key, QString system,
        QList<AssistantMessage> messages, QList<AssistantAction> actions, TextCallback onText,
        std::stop_token stop) override;
    QCoro::Task<QList<AssistantModel>> listModelsAsync(
        AssistantSettings settings, QString key, std::stop_token stop) override;

    static ProviderRequest askRequest(const AssistantSettings &settings, const QString &key, const QString &system,
        const QList<AssistantMessage> &messages, const QList<AssistantAction> &actions);
    static ProviderRequest modelsRequest(const AssistantSettings &settings, const QString &key);
    static QList<AssistantModel> models(const QString &body);

    // What one streamed answer has gathered so far.
    class Stream {
    public:
        Stream(QString model, QString key)
            : m_model(std::move(model))
            , m_key(std::move(key))
        {
        }
        // Handles one event; gives the text piece to hand to the caller, if any.
        QString handle(const SseEvent &event);
        // The end marker came: nothing after it is read.
        bool done() const { return m_done; }
        AssistantReply reply() const;

    private:
        QString m_text;
        QString m_model;
        QString m_key;
        qint32 m_input = 0, m_output = 0;
        OptionalString m_finishReason;
        std::map<int, StreamedCall> m_calls;
        bool m_done = false;
    };
};

} // namespace Tarnwick::Assistant::Providers
