#include "desktop-ui/assistant/AssistantViewModel.h"

#include "desktop-ui/assistant/AssistantSettingsViewModel.h"
#include "desktop-ui/mvvm/ErrorText.h"

#include <assistant/AssistantException.h>
#include <assistant/AssistantImages.h>
#include <core/clipboard/ClipboardWriter.h>
#include <core/Error.h>

#include <QPointer>
#include <QQmlEngine>
#include <typeinfo>

namespace Tarnwick::Desktop {

using namespace Tarnwick::Assistant;

const QString AssistantViewModel::ImageQuestion = QStringLiteral("What does this show?");

namespace {

// An AssistantException's own words; any other failure's short text.
QString messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AssistantException &e) {
        if (typeid(e) == typeid(AssistantException))
            return e.message();
    } catch (...) {
    }
    return ErrorText::shortText(failure);
}

} // namespace

AssistantViewModel::AssistantViewModel(std::shared_ptr<AssistantService> service, ContextFunction context,
    CopyFunction copy, std::optional<AssistantActions> actions, QObject *parent)
    : ViewModelBase(parent)
    , m_service(std::move(service))
    , m_context(std::move(context))
    , m_copy(std::move(copy))
    , m_actions(std::move(actions))
    , m_messages(new ObjectListModel(this))
    , m_attached(new ObjectListModel(this))
{
    refresh();
}

void AssistantViewModel::useClipboardWhenUnset()
{
    if (!m_copy)
        m_copy = [](const QString &text) { return Core::ClipboardWriter::setText(text); };
}

void AssistantViewModel::setInput(const QString &input)
{
    if (!setField(m_input, input, QStringLiteral("Input"), [this] { emit inputChanged(); }))
        return;
    askCommand()->refreshCanExecute();
    sendCommand()->refreshCanExecute();
}

void AssistantViewModel::setError(std::optional<QString> error)
{
    setField(m_error, std::move(error), QStringLiteral("Error"), [this] { emit errorChanged(); });
}

void AssistantViewModel::setBusy(bool busy)
{
    if (!setField(m_isBusy, busy, QStringLiteral("IsBusy"), [this] { emit isBusyChanged(); }))
        return;
    askCommand()->refreshCanExecute();
    sendCommand()->refreshCanExecute();
    clearCommand()->refreshCanExecute();
}

void AssistantViewModel::setPending(AssistantMessageViewModel *pending)
{
    if (setField(m_pending, pending, QStringLiteral("Pending"), [this] { emit pendingChanged(); }))
        sendCommand()->refreshCanExecute();
}

void AssistantViewModel::attachedChanged()
{
    emit propertyChanged(QStringLiteral("HasAttached"));
    emit hasAttachedChanged();
    askCommand()->refreshCanExecute();
    sendCommand()->refreshCanExecute();
}

AsyncCommand *AssistantViewModel::askCommand()
{
    if (!m_askCommand) {
        m_askCommand = new AsyncCommand(
            [this](QVariant, std::stop_token stop) { return askAsync(std::move(stop)); }, this);
        m_askCommand->setCanRun([this] { return canAsk(); });
    }
    return m_askCommand;
}

RelayCommand *AssistantViewModel::sendCommand()
{
    if (!m_sendCommand)
        m_sendCommand = new RelayCommand([this](const QVariant &) { send(); }, [this] { return canSend(); }, this);
    return m_sendCommand;
}

RelayCommand *AssistantViewModel::clearCommand()
{
    if (!m_clearCommand)
        m_clearCommand = new RelayCommand([this](const QVariant &) { clear(); }, [this] { return canClear(); }, this);
    return m_clearCommand;
}

RelayCommand *AssistantViewModel::removeImageCommand()
{
    if (!m_removeImageCommand)
        m_removeImageCommand = new RelayCommand(
            [this](const QVariant &p) { removeImage(qobject_cast<AssistantImageViewModel *>(p.value<QObject *>())); },
            nullptr, this);
    return m_removeImageCommand;
}

RelayCommand *AssistantViewModel::copyCommand()
{
    if (!m_copyCommand)
        m_copyCommand = new RelayCommand(
            [this](const QVariant &p) { copy(qobject_cast<AssistantMessageViewModel *>(p.value<QObject *>())); },
            nullptr, this);
    return m_copyCommand;
}

RelayCommand *AssistantViewModel::copyTextCommand()
{
    if (!m_copyTextCommand)
        m_copyTextCommand = new RelayCommand(
            [this](const QVariant &p) { copyText(p.isNull() ? QString() : p.toString()); }, nullptr, this);
    return m_copyTextCommand;
}

void AssistantViewModel::refresh()
{
    const auto settings = m_service->settingsStore().load();
    const bool setUp = settings && m_service->secrets().has(settings->provider);
    setField(m_isSetUp, setUp, QStringLiteral("IsSetUp"), [this] { emit isSetUpChanged(); });
    const QString usingText
        = settings ? settings->providerName() + QStringLiteral(", ") + settings->model : QString();
    setField(m_using, usingText, QStringLiteral("Using"), [this] { emit usingChanged(); });
}

bool AssistantViewModel::canAsk() const
{
    return !m_isBusy && (!m_input.trimmed().isEmpty() || hasAttached());
}

bool AssistantViewModel::canSend() const
{
    if (m_pending)
        return !m_input.trimmed().isEmpty();
    return canAsk();
}

void AssistantViewModel::send()
{
    if (m_pending) {
        const QString said = m_input.trimmed();
        setInput(QString());
        m_pending->decide(false, said);
        return;
    }
    if (askCommand()->canExecute())
        askCommand()->execute();
}

void AssistantViewModel::clear()
{
    const QList<QObject *> bubbles = m_messages->items();
    m_messages->clear();
    for (QObject *bubble : bubbles) {
        for (auto *image : static_cast<AssistantMessageViewModel *>(bubble)->images())
            image->deleteLater();
        bubble->deleteLater();
    }
    setError(std::nullopt);
    emit propertyChanged(QStringLiteral("IsEmpty"));
    emit isEmptyChanged();
    clearCommand()->refreshCanExecute();
}

bool AssistantViewModel::addImage(const QString &mediaType, const QByteArray &bytes)
{
    const AssistantImage image {mediaType, QString::fromLatin1(bytes.toBase64())};
    QList<AssistantImage> all;
    for (QObject *item : m_attached->items())
        all.append(static_cast<AssistantImageViewModel *>(item)->image());
    all.append(image);
    try {
        AssistantImages::check(all);
    } catch (const AssistantException &e) {
        setError(e.message());
        return false;
    }
    m_attached->append(new AssistantImageViewModel(image, bytes, this));
    setError(std::nullopt);
    attachedChanged();
    return true;
}

void AssistantViewModel::removeImage(AssistantImageViewModel *image)
{
    if (!image || !m_attached->remove(image))
        return;
    image->deleteLater();
    attachedChanged();
}

void AssistantViewModel::copy(AssistantMessageViewModel *message)
{
    if (!message || !m_copy)
        return;
    const QString text = message->call() ? message->result().value_or(QString()) : message->text();
    if (!text.isEmpty())
        m_copy(text);
}

void AssistantViewModel::copyText(const QString &text)
{
    if (!text.isEmpty() && m_copy)
        m_copy(text);
}

AssistantSettingsViewModel *AssistantViewModel::createSettings() const
{
    auto *settings = new AssistantSettingsViewModel(m_service);
    QQmlEngine::setObjectOwnership(settings, QQmlEngine::JavaScriptOwnership);
    return settings;
}

QList<AssistantMessage> AssistantViewModel::history() const
{
    QList<AssistantMessage> list;
    for (QObject *item : m_messages->items()) {
        const auto *bubble = static_cast<AssistantMessageViewModel *>(item);
        if (const auto &call = bubble->call()) {
            list.append({AssistantRole::Action, bubble->text(), call->id, call->name, call->arguments, {}});
            list.append({AssistantRole::Result, bubble->result().value_or(QString()), call->id, {}, {}, {}});
        } else if (!bubble->text().isEmpty()) {
            list.append({bubble->isUser() ? AssistantRole::User : AssistantRole::Assistant, bubble->text(), {}, {},
                {}, {}});
        }
    }
    return list;
}

QCoro::Task<void> AssistantViewModel::askAsync(std::stop_token stop)
{
    QList<AssistantImageViewModel *> images;
    for (QObject *item : m_attached->items())
        images.append(static_cast<AssistantImageViewModel *>(item));
    // Images put back by a stopped turn may have joined newer ones: the limit holds again here.
    {
        QList<AssistantImage> all;
        for (auto *image : images)
            all.append(image->image());
        try {
            AssistantImages::check(all);
        } catch (const AssistantException &e) {
            setError(e.message());
            co_return;
        }
    }
    QString question = m_input.trimmed();
    if (question.isEmpty() && !images.isEmpty())
        question = ImageQuestion;
    QList<AssistantMessage> history = this->history();

    auto *questionBubble = new AssistantMessageViewModel(true, question, images, this);
    auto *answer = new AssistantMessageViewModel(false, QString(), {}, this);
    m_messages->append(questionBubble);
    m_messages->append(answer);
    m_attached->clear();
    attachedChanged();
    emit propertyChanged(QStringLiteral("IsEmpty"));
    emit isEmptyChanged();
    setInput(QString());
    setError(std::nullopt);
    setBusy(true);
    clearCommand()->refreshCanExecute();
    QList<AssistantMessageViewModel *> turn {questionBubble, answer};

    QPointer<AssistantMessageViewModel> answerGuard(answer);
    TextCallback onText = [answerGuard](QString piece) -> QCoro::Task<void> {
        if (answerGuard)
            answerGuard->setText(answerGuard->text() + piece);
        co_return;
    };

    std::exception_ptr failure;
    try {
        for (int round = 0;; ++round) {
            AssistantRequest request;
            request.context = m_context ? m_context() : AssistantContext {};
            request.history = makeList(history);
            request.task = round == 0 ? question : QString();
            if (m_actions)
                request.actions = m_actions->offered;
            if (round == 0) {
                QList<AssistantImage> sent;
                for (auto *image : images)
                    sent.append(image->image());
                request.images = makeList(sent);
            }
            const AssistantReply reply = co_await m_service->askAsync(request, onText, stop);
            if (!reply.needsActions()) {
                answer->setText(reply.text);
                if (reply.refused)
                    answer->setNote(reply.model + QStringLiteral(" would not answer this."));
                else if (reply.wasCut())
                    answer->setNote(QStringLiteral("Cut short at the model's limit. Ask for the rest."));
                else
                    answer->setNote(std::nullopt);
                break;
            }
            if (round + 1 >= MaxRounds)
                throw AssistantException(QStringLiteral("The assistant asked for %1 rounds of actions without "
                                                        "answering. Ask again, more narrowly.")
                                             .arg(MaxRounds));
            if (round == 0)
                history.append({AssistantRole::User, question, {}, {}, {}, {}});
            m_messages->remove(answer);
            const QList<AssistantCall> calls = *reply.calls;
            for (const AssistantCall &call : calls) {
                const QString text = round == 0 && call == calls.first() ? reply.text : QString();
                auto *bubble = new AssistantMessageViewModel(call, text, this);
                m_messages->append(bubble);
                turn.append(bubble);
                co_await runAsync(bubble, stop);
                history.append({AssistantRole::Action, bubble->text(), call.id, call.name, call.arguments, {}});
                history.append(
                    {AssistantRole::Result, bubble->result().value_or(QString()), call.id, {}, {}, {}});
            }
            answer->setText(QString());
            m_messages->append(answer);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        undo(turn, question, images);
        setError(Core::isCanceled(failure) ? QStringLiteral("Stopped.") : messageOf(failure));
    }
    setBusy(false);
}

QCoro::Task<void> AssistantViewModel::runAsync(AssistantMessageViewModel *bubble, std::stop_token stop)
{
    const AssistantCall call = *bubble->call();
    std::optional<AssistantAction> action;
    if (m_actions && m_actions->offered) {
        for (const auto &offered : *m_actions->offered) {
            if (offered.name == call.name) {
                action = offered;
                break;
            }
        }
    }
    if (!action) {
        bubble->setResult(QStringLiteral("There is no action called ") + call.name + u'.');
        co_return;
    }
    if (action->changes) {
        setPending(bubble);
        AssistantMessageViewModel::Decision decision;
        try {
            decision = co_await bubble->decisionAsync(stop);
        } catch (...) {
            setPending(nullptr);
            throw;
        }
        setPending(nullptr);
        const auto &[said, run] = decision;
        if (!run) {
            if (!said.isEmpty()) {
                bubble->setResult(QStringLiteral("The user did not run this and said: ") + said);
                bubble->setNote(QStringLiteral("Skipped. You said: ") + said);
            } else {
                bubble->setResult(QStringLiteral("The user said no, so this did not run."));
                bubble->setNote(QStringLiteral("Skipped."));
            }
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        const AssistantActions::RunFunction run = m_actions->run;
        const QString result = co_await run(call, stop);
        bubble->setResult(result);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (Core::isCanceled(failure))
            std::rethrow_exception(failure);
        bubble->setResult(QStringLiteral("The action failed: ") + messageOf(failure));
        bubble->setNote(QStringLiteral("Failed."));
    }
}

void AssistantViewModel::undo(const QList<AssistantMessageViewModel *> &turn, const QString &question,
    const QList<AssistantImageViewModel *> &images)
{
    for (auto *bubble : turn) {
        m_messages->remove(bubble);
        bubble->deleteLater();
    }
    setPending(nullptr);
    emit propertyChanged(QStringLiteral("IsEmpty"));
    emit isEmptyChanged();
    setInput(question);
    for (auto *image : images)
        m_attached->append(image);
    attachedChanged();
    clearCommand()->refreshCanExecute();
}

} // namespace Tarnwick::Desktop
