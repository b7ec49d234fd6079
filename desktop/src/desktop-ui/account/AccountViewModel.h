#pragma once

#include "desktop-ui/mvvm/AsyncCommand.h"
#include "desktop-ui/mvvm/ViewModelBase.h"

#include <core/async/AsyncLock.h>
#include <core/identity/IProfilePhotoService.h>
#include <core/identity/ISignInService.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Desktop {

class SettingsStore;

// The signed-in state of the program, and the one cached Azure credential, handed out under a
// single-slot lock so that callers never race a sign-in.
class AccountViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the program.")
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString accountText READ accountText NOTIFY accountTextChanged)
    Q_PROPERTY(QVariant initials READ initialsValue NOTIFY initialsChanged)
    Q_PROPERTY(QVariant photo READ photoValue NOTIFY photoChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY hasPhotoChanged)
    Q_PROPERTY(QVariant userName READ userNameValue NOTIFY userNameChanged)
    Q_PROPERTY(QVariant tenantText READ tenantTextValue NOTIFY tenantTextChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *signInCommand READ signInCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::CancelCommand *signInCancelCommand READ signInCancelCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *signOutCommand READ signOutCommand CONSTANT)

public:
    // The photo service may be null (no photo is ever shown then).
    AccountViewModel(std::shared_ptr<Core::ISignInService> signIn, SettingsStore *settings,
        std::shared_ptr<Core::IProfilePhotoService> photos, QObject *parent = nullptr);

    bool isSignedIn() const { return m_isSignedIn; }
    bool isBusy() const { return m_isBusy; }
    const QString &accountText() const { return m_accountText; }
    const std::optional<QString> &initials() const { return m_initials; }
    const std::optional<QByteArray> &photo() const { return m_photo; }
    bool hasPhoto() const { return m_photo.has_value(); }
    const std::optional<QString> &userName() const { return m_userName; }
    const std::optional<QString> &tenantText() const { return m_tenantText; }
    const std::optional<QString> &error() const { return m_error; }
    // Also set by the main view model for a failed refresh at start-up.
    void setError(std::optional<QString> error);

    AsyncCommand *signInCommand();
    CancelCommand *signInCancelCommand() { return signInCommand()->cancelCommand(); }
    AsyncCommand *signOutCommand();

    // Reads who is remembered (or the az login setting); failures reach the caller.
    QCoro::Task<void> refreshAsync(std::stop_token stop = {});
    // The bodies of the two commands; they report their failures in error().
    QCoro::Task<void> signInAsync(std::stop_token stop = {});
    QCoro::Task<void> signOutAsync();
    // The one cached credential, asked for once under the lock.
    QCoro::Task<std::shared_ptr<Core::TokenCredential>> getCredentialAsync(std::stop_token stop = {});
    QCoro::Task<void> forgetCredentialAsync(std::stop_token stop = {});

    // Up to two upper-case initials of a user name.
    static std::optional<QString> initialsOf(const std::optional<QString> &name);

signals:
    void isSignedInChanged();
    void isBusyChanged();
    void accountTextChanged();
    void initialsChanged();
    void photoChanged();
    void hasPhotoChanged();
    void userNameChanged();
    void tenantTextChanged();
    void errorChanged();

private:
    void setSignedIn(const QString &accountText, const std::optional<Core::SignInAccount> &account);
    void setSignedOut();
    QCoro::Task<void> loadPhotoAsync(std::optional<QString> tenantId);
    void setPhoto(std::optional<QByteArray> photo);

    QVariant initialsValue() const { return m_initials ? QVariant(*m_initials) : QVariant(); }
    QVariant photoValue() const { return m_photo ? QVariant(*m_photo) : QVariant(); }
    QVariant userNameValue() const { return m_userName ? QVariant(*m_userName) : QVariant(); }
    QVariant tenantTextValue() const { return m_tenantText ? QVariant(*m_tenantText) : QVariant(); }
    QVariant errorValue() const { return m_error ? QVariant(*m_error) : QVariant(); }

    std::shared_ptr<Core::ISignInService> m_signIn;
    SettingsStore *m_settings;
    std::shared_ptr<Core::IProfilePhotoService> m_photos;

    Core::AsyncLock m_credentialLock;
    std::shared_ptr<Core::TokenCredential> m_credential;
    std::int32_t m_photoGeneration = 0;

    bool m_isSignedIn = false;
    bool m_isBusy = false;
    QString m_accountText;
    std::optional<QString> m_initials;
    std::optional<QByteArray> m_photo;
    std::optional<QString> m_userName;
    std::optional<QString> m_tenantText;
    std::optional<QString> m_error;

    AsyncCommand *m_signInCommand = nullptr;
    AsyncCommand *m_signOutCommand = nullptr;
};

} // namespace Tarnwick::Desktop
