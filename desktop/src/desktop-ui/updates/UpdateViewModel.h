#pragma once

#include "desktop-ui/mvvm/ViewModelBase.h"

#include <core/updates/UpdateClient.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <stop_token>

namespace Tarnwick::Desktop {

// The update window's one sentence: whether a newer release is out.
class UpdateViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY canDownloadChanged)

public:
    // Over a client with every default; when TARNWICK_UPDATE_URL is refused, the text says why
    // and no check is ever sent.
    explicit UpdateViewModel(QObject *parent = nullptr);
    explicit UpdateViewModel(std::shared_ptr<Core::Updates::UpdateClient> client, QObject *parent = nullptr);
    ~UpdateViewModel() override;

    const QString &text() const { return m_text; }
    bool isBusy() const { return m_isBusy; }
    bool canDownload() const { return m_canDownload; }

    // Failures (the caller's cancellation among them) reach the caller.
    QCoro::Task<void> checkAsync(std::stop_token stop);
    static QString textOf(const Core::Updates::UpdateCheckResult &result);

    // For the window: a check that cancel() (the window's close) ends quietly.
    Q_INVOKABLE void check();
    Q_INVOKABLE void cancel();
    // The maker's download page, in the desktop's browser.
    Q_INVOKABLE void openDownloadPage() const;

signals:
    void textChanged();
    void isBusyChanged();
    void canDownloadChanged();

private:
    std::shared_ptr<Core::Updates::UpdateClient> m_client;
    std::shared_ptr<std::stop_source> m_stop;
    QString m_text;
    bool m_isBusy = false;
    bool m_canDownload = false;
};

} // namespace Tarnwick::Desktop
