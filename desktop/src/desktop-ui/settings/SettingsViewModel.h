#pragma once

#include "desktop-ui/mvvm/ViewModelBase.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <QWindow>

namespace Tarnwick::Desktop {

class SettingsStore;

// The settings window's copy of the desktop settings; nothing reaches the store before save().
class SettingsViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main view model.")
    Q_PROPERTY(bool showRulesFile READ showRulesFile CONSTANT)
    Q_PROPERTY(QStringList themeNames READ themeNames CONSTANT)
    Q_PROPERTY(QString tenantId READ tenantId WRITE setTenantId NOTIFY tenantIdChanged)
    Q_PROPERTY(QString rulesFile READ rulesFile WRITE setRulesFile NOTIFY rulesFileChanged)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY themeIndexChanged)
    Q_PROPERTY(bool useAzureCli READ useAzureCli WRITE setUseAzureCli NOTIFY useAzureCliChanged)
    Q_PROPERTY(bool diagnostics READ diagnostics WRITE setDiagnostics NOTIFY diagnosticsChanged)
    // Computed on each read; the data folder is read afresh.
    Q_PROPERTY(QString logsFolder READ logsFolder CONSTANT)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)

public:
    SettingsViewModel(SettingsStore *store, bool showRulesFile, QObject *parent = nullptr);

    bool showRulesFile() const { return m_showRulesFile; }
    // "Light", "Dark", "System": index 0, 1, 2.
    static QStringList themeNames();
    const QString &tenantId() const { return m_tenantId; }
    void setTenantId(const QString &value);
    const QString &rulesFile() const { return m_rulesFile; }
    void setRulesFile(const QString &value);
    int themeIndex() const { return m_themeIndex; }
    void setThemeIndex(int value);
    bool useAzureCli() const { return m_useAzureCli; }
    void setUseAzureCli(bool value);
    bool diagnostics() const { return m_diagnostics; }
    void setDiagnostics(bool value);
    static QString logsFolder();
    const std::optional<QString> &error() const { return m_error; }

    // Checks, then saves through the store and emits saved(); a failed write shows in error().
    Q_INVOKABLE void save();
    // The logs folder in the desktop's file browser.
    Q_INVOKABLE void openLogs(QWindow *window) const;

signals:
    void saved();
    void tenantIdChanged();
    void rulesFileChanged();
    void themeIndexChanged();
    void useAzureCliChanged();
    void diagnosticsChanged();
    void errorChanged();

private:
    void setError(std::optional<QString> error);
    QVariant errorValue() const { return m_error ? QVariant(*m_error) : QVariant(); }

    SettingsStore *m_store;
    bool m_showRulesFile;
    QString m_tenantId;
    QString m_rulesFile;
    int m_themeIndex = -1;
    bool m_useAzureCli = false;
    bool m_diagnostics = false;
    std::optional<QString> m_error;
};

} // namespace Tarnwick::Desktop
