#pragma once

#include "desktop-ui/assistant/AssistantActions.h"
#include "desktop-ui/assistant/AssistantImageViewModel.h"
#include "desktop-ui/assistant/AssistantMessageViewModel.h"
#include "desktop-ui/assistant/AssistantSettingsViewModel.h"
#include "desktop-ui/mvvm/AsyncCommand.h"
#include "desktop-ui/mvvm/ObjectListModel.h"
#include "desktop-ui/mvvm/RelayCommand.h"
#include "desktop-ui/mvvm/ViewModelBase.h"

#include <assistant/AssistantService.h>

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Desktop {



// The conversation behind the assistant panel: bubbles, the question being typed with its
// images, the rounds of a turn with the actions the model asks for, and the undo of a turn that
// fails or is stopped.
class AssistantViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main view model.")
    Q_PROPERTY(Tarnwick::Desktop::ObjectListModel *messages READ messages CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::ObjectListModel *attached READ attached CONSTANT)
    Q_PROPERTY(bool hasAttached READ hasAttached NOTIFY hasAttachedChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(QString using READ usingText NOTIFY usingChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isSetUp READ isSetUp NOTIFY isSetUpChanged)
    Q_PROPERTY(Tarnwick::Desktop::AssistantMessageViewModel *pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *askCommand READ askCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::CancelCommand *askCancelCommand READ askCancelCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *sendCommand READ sendCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *clearCommand READ clearCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *removeImageCommand READ removeImageCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *copyCommand READ copyCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *copyTextCommand READ copyTextCommand CONSTANT)

public:
    using ContextFunction = std::function<Assistant::AssistantContext()>;
    using CopyFunction = std::function<bool(const QString &text)>;

    static constexpr int MaxRounds = 8;
    static const QString ImageQuestion;

    AssistantViewModel(std::shared_ptr<Assistant::AssistantService> service, ContextFunction context,
        CopyFunction copy = nullptr, std::optional<AssistantActions> actions = std::nullopt, QObject *parent = nullptr);

    const std::shared_ptr<Assistant::AssistantService> &service() const { return m_service; }
    ObjectListModel *messages() const { return m_messages; }
    ObjectListModel *attached() const { return m_attached; }
    bool hasAttached() const { return m_attached->count() > 0; }
    bool isEmpty() const { return m_messages->count() == 0; }
    const QString &input() const { return m_input; }
    void setInput(const QString &input);
    const QString &usingText() const { return m_using; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    bool isBusy() const { return m_isBusy; }
    bool isSetUp() const { return m_isSetUp; }
    AssistantMessageViewModel *pending() const { return m_pending; }
    const CopyFunction &copyHandler() const { return m_copy; }
    void setCopyHandler(CopyFunction copy) { m_copy = std::move(copy); }
    // The panel's copy handler, the clipboard writer, unless the host gave one.
    Q_INVOKABLE void useClipboardWhenUnset();

    AsyncCommand *askCommand();
    CancelCommand *askCancelCommand() { return askCommand()->cancelCommand(); }
    RelayCommand *sendCommand();
    RelayCommand *clearCommand();
    RelayCommand *removeImageCommand();
    RelayCommand *copyCommand();
    RelayCommand *copyTextCommand();

    Q_INVOKABLE void refresh();
    bool canAsk() const;
    bool canSend() const;
    Q_INVOKABLE void send();
    bool canClear() const { return !m_isBusy && !isEmpty(); }
    void clear();
    Q_INVOKABLE bool addImage(const QString &mediaType, const QByteArray &bytes);
    void removeImage(AssistantImageViewModel *image);
    void copy(AssistantMessageViewModel *message);
    void copyText(const QString &text);
    // A settings window's view model over this conversation's service; the window owns it.
    Q_INVOKABLE Tarnwick::Desktop::AssistantSettingsViewModel *createSettings() const;

    QCoro::Task<void> askAsync(std::stop_token stop);
    QCoro::Task<void> runAsync(AssistantMessageViewModel *bubble, std::stop_token stop);
    QList<Assistant::AssistantMessage> history() const;
    AssistantMessageViewModel *messageAt(int index) const { return m_messages->itemAt<AssistantMessageViewModel>(index); }

signals:
    void hasAttachedChanged();
    void isEmptyChanged();
    void inputChanged();
    void usingChanged();
    void errorChanged();
    void isBusyChanged();
    void isSetUpChanged();
    void pendingChanged();

private:
    void attachedChanged();
    void setBusy(bool busy);
    void setPending(AssistantMessageViewModel *pending);
    void undo(const QList<AssistantMessageViewModel *> &turn, const QString &question,
        const QList<AssistantImageViewModel *> &images);
    QVariant errorValue() const { return m_error ? QVariant(*m_error) : QVariant(); }

    std::shared_ptr<Assistant::AssistantService> m_service;
    ContextFunction m_context;
    CopyFunction m_copy;
    std::optional<AssistantActions> m_actions;
    ObjectListModel *m_messages;
    ObjectListModel *m_attached;
    QString m_input;
    QString m_using;
    std::optional<QString> m_error;
    bool m_isBusy = false;
    bool m_isSetUp = false;
    AssistantMessageViewModel *m_pending = nullptr;
    AsyncCommand *m_askCommand = nullptr;
    RelayCommand *m_sendCommand = nullptr;
    RelayCommand *m_clearCommand = nullptr;
    RelayCommand *m_removeImageCommand = nullptr;
    RelayCommand *m_copyCommand = nullptr;
    RelayCommand *m_copyTextCommand = nullptr;
};

} // namespace Tarnwick::Desktop
