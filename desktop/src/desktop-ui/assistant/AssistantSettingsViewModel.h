#pragma once

#include "desktop-ui/mvvm/AsyncCommand.h"
#include "desktop-ui/mvvm/RelayCommand.h"
#include "desktop-ui/mvvm/ViewModelBase.h"

#include <assistant/AssistantService.h>

#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Desktop {

// The assistant settings dialog: provider, model, endpoint and the key, which goes only to the
// secret store and is never read back into the dialog.
class AssistantSettingsViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation.")
    Q_PROPERTY(QStringList providerNames READ providerNames CONSTANT)
    Q_PROPERTY(int providerIndex READ providerIndex WRITE setProviderIndex NOTIFY providerIndexChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QStringList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(QString modelsNote READ modelsNote NOTIFY modelsNoteChanged)
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint NOTIFY endpointChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY hasKeyChanged)
    Q_PROPERTY(QString keyNote READ keyNote NOTIFY keyNoteChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QVariant testResult READ testResultValue NOTIFY testResultChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(QString file READ file CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *listModelsCommand READ listModelsCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *testCommand READ testCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *saveCommand READ saveCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *forgetKeyCommand READ forgetKeyCommand CONSTANT)

public:
    explicit AssistantSettingsViewModel(
        std::shared_ptr<Assistant::AssistantService> service, QObject *parent = nullptr);
    // A listing or test still running is given up: the window that showed it has gone.
    ~AssistantSettingsViewModel() override;

    static QString defaultModel(int providerIndex);

    static QStringList providerNames();
    int providerIndex() const { return m_providerIndex; }
    void setProviderIndex(int index);
    Assistant::AssistantProvider provider() const;
    const QString &model() const { return m_model; }
    void setModel(const QString &model);
    const QStringList &models() const { return m_models; }
    const QString &modelsNote() const { return m_modelsNote; }
    const QString &endpoint() const { return m_endpoint; }
    void setEndpoint(const QString &endpoint);
    const QString &key() const { return m_key; }
    void setKey(const QString &key);
    bool hasKey() const { return m_hasKey; }
    const QString &keyNote() const { return m_keyNote; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString> &testResult() const { return m_testResult; }
    const std::optional<QString> &error() const { return m_error; }
    QString file() const { return m_service->settingsStore().path(); }

    AsyncCommand *listModelsCommand();
    AsyncCommand *testCommand();
    RelayCommand *saveCommand();
    RelayCommand *forgetKeyCommand();

    void refreshKey();
    bool saveCore();
    Q_INVOKABLE void save();
    Q_INVOKABLE void forgetKey();
    QCoro::Task<void> listModelsAsync();
    QCoro::Task<void> testAsync();

signals:
    void saved();
    void providerIndexChanged();
    void modelChanged();
    void modelsChanged();
    void modelsNoteChanged();
    void endpointChanged();
    void keyChanged();
    void hasKeyChanged();
    void keyNoteChanged();
    void isBusyChanged();
    void testResultChanged();
    void errorChanged();

private:
    void onProviderIndexChanged(int oldIndex);
    void setModels(QStringList models);
    void setModelsNote(const QString &note);
    void setHasKey(bool value);
    void setKeyNote(const QString &note);
    void setBusy(bool busy);
    void setTestResult(std::optional<QString> result);
    void setError(std::optional<QString> error);
    QString providerWord() const;
    QVariant testResultValue() const { return m_testResult ? QVariant(*m_testResult) : QVariant(); }
    QVariant errorValue() const { return m_error ? QVariant(*m_error) : QVariant(); }
    static QString failureText(std::exception_ptr failure);

    std::shared_ptr<Assistant::AssistantService> m_service;
    int m_providerIndex = 0;
    QString m_model;
    QStringList m_models;
    QString m_modelsNote;
    QString m_endpoint;
    QString m_key;
    bool m_hasKey = false;
    QString m_keyNote;
    bool m_isBusy = false;
    std::optional<QString> m_testResult;
    std::optional<QString> m_error;
    AsyncCommand *m_listModelsCommand = nullptr;
    AsyncCommand *m_testCommand = nullptr;
    RelayCommand *m_saveCommand = nullptr;
    RelayCommand *m_forgetKeyCommand = nullptr;
    std::stop_source m_stop;
};

} // namespace Tarnwick::Desktop
