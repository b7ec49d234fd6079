#include "desktop-ui/account/AccountViewModel.h"

#include "desktop-ui/mvvm/ErrorText.h"
#include "desktop-ui/settings/SettingsStore.h"

#include <core/async/Async.h>
#include <core/Error.h>

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

namespace Tarnwick::Desktop {

AccountViewModel::AccountViewModel(std::shared_ptr<Core::ISignInService> signIn, SettingsStore *settings,
    std::shared_ptr<Core::IProfilePhotoService> photos, QObject *parent)
    : ViewModelBase(parent)
    , m_signIn(std::move(signIn))
    , m_settings(settings)
    , m_photos(std::move(photos))
    , m_accountText(QStringLiteral("Not signed in"))
{
}

void AccountViewModel::setError(std::optional<QString> error)
{
    setField(m_error, std::move(error), QStringLiteral("Error"), [this] { emit errorChanged(); });
}

AsyncCommand *AccountViewModel::signInCommand()
{
    if (!m_signInCommand)
        m_signInCommand = new AsyncCommand([this](QVariant, std::stop_token stop) { return signInAsync(stop); }, this);
    return m_signInCommand;
}

AsyncCommand *AccountViewModel::signOutCommand()
{
    if (!m_signOutCommand)
        m_signOutCommand = AsyncCommand::withoutCancel([this](QVariant) { return signOutAsync(); }, this);
    return m_signOutCommand;
}

QCoro::Task<std::shared_ptr<Core::TokenCredential>> AccountViewModel::getCredentialAsync(std::stop_token stop)
{
    QPointer<AccountViewModel> self(this);
    auto holder = co_await m_credentialLock.lockAsync(stop);
    if (!self)
        throw Core::OperationCanceled();
    if (!m_credential) {
        auto signIn = m_signIn;
        auto credential = co_await signIn->getCredentialAsync(m_settings->current().useAzureCli, stop);
        if (!self)
            throw Core::OperationCanceled();
        m_credential = std::move(credential);
    }
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    std::shared_ptr<Core::TokenCredential> cached = m_credential;
    co_return cached;
}

QCoro::Task<void> AccountViewModel::forgetCredentialAsync(std::stop_token stop)
{
    QPointer<AccountViewModel> self(this);
    auto holder = co_await m_credentialLock.lockAsync(stop);
    if (self)
        m_credential.reset();
}

QCoro::Task<void> AccountViewModel::refreshAsync(std::stop_token stop)
{
    QPointer<AccountViewModel> self(this);
    co_await forgetCredentialAsync(stop);
    if (!self)
        co_return;
    if (m_settings->current().useAzureCli) {
        setSignedIn(QStringLiteral("Signed in through az login"), std::nullopt);
        co_return;
    }
    auto signIn = m_signIn;
    const auto account = co_await signIn->getAccountAsync(stop);
    if (!self)
        co_return;
    if (account)
        setSignedIn(QStringLiteral("Signed in as ") + account->userName, account);
    else
        setSignedOut();
}

QCoro::Task<void> AccountViewModel::signInAsync(std::stop_token stop)
{
    if (m_settings->current().useAzureCli) {
        setError(
            QStringLiteral("Tarnwick is set to use az login. Run az login in a terminal to change who is signed in."));
        co_return;
    }
    setField(m_isBusy, true, QStringLiteral("IsBusy"), [this] { emit isBusyChanged(); });
    setError(std::nullopt);
    QPointer<AccountViewModel> self(this);
    auto signIn = m_signIn;
    try {
        // Held for the whole browser sign-in: credential requests meanwhile wait for the new account.
        auto holder = co_await m_credentialLock.lockAsync(stop);
        const Core::SignInAccount account = co_await signIn->signInAsync(stop);
        if (!self)
            co_return;
        m_credential.reset();
        setSignedIn(QStringLiteral("Signed in as ") + account.userName, account);
    } catch (const Core::OperationCanceled &) {
        if (self)
            setError(std::nullopt);
    } catch (...) {
        if (self)
            setError(QStringLiteral("Sign in failed: ") + ErrorText::shortText(std::current_exception()));
    }
    if (self)
        setField(m_isBusy, false, QStringLiteral("IsBusy"), [this] { emit isBusyChanged(); });
}

QCoro::Task<void> AccountViewModel::signOutAsync()
{
    if (m_settings->current().useAzureCli) {
        setError(QStringLiteral("Tarnwick is set to use az login. Run az logout in a terminal to sign out."));
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    co_await forgetCredentialAsync();
    if (!self)
        co_return;
    m_signIn->signOut();
    setSignedOut();
}

void AccountViewModel::setSignedIn(const QString &accountText, const std::optional<Core::SignInAccount> &account)
{
    std::optional<QString> tenant = m_settings->current().tenantId;
    if (!tenant && account)
        tenant = account->tenantId;
    const std::optional<QString> userName = account ? std::optional<QString>(account->userName) : std::nullopt;

    setField(m_accountText, accountText, QStringLiteral("AccountText"), [this] { emit accountTextChanged(); });
    setField(m_initials, initialsOf(userName), QStringLiteral("Initials"), [this] { emit initialsChanged(); });
    setField(m_userName, userName, QStringLiteral("UserName"), [this] { emit userNameChanged(); });
    setField(m_tenantText, tenant ? std::optional<QString>(QStringLiteral("Tenant ") + *tenant) : std::nullopt,
        QStringLiteral("TenantText"), [this] { emit tenantTextChanged(); });
    setError(std::nullopt);
    setField(m_isSignedIn, true, QStringLiteral("IsSignedIn"), [this] { emit isSignedInChanged(); });

    Core::startDetached(loadPhotoAsync(tenant), QStringLiteral("Account photo"));
}

void AccountViewModel::setSignedOut()
{
    setField(m_accountText, QStringLiteral("Not signed in"), QStringLiteral("AccountText"),
        [this] { emit accountTextChanged(); });
    setField(m_initials, std::optional<QString>(), QStringLiteral("Initials"), [this] { emit initialsChanged(); });
    ++m_photoGeneration;
    setPhoto(std::nullopt);
    setField(m_userName, std::optional<QString>(), QStringLiteral("UserName"), [this] { emit userNameChanged(); });
    setField(
        m_tenantText, std::optional<QString>(), QStringLiteral("TenantText"), [this] { emit tenantTextChanged(); });
    setField(m_isSignedIn, false, QStringLiteral("IsSignedIn"), [this] { emit isSignedInChanged(); });
}

void AccountViewModel::setPhoto(std::optional<QByteArray> photo)
{
    // A new photo is always a change (compared by identity); only null to null is not.
    if (!photo && !m_photo)
        return;
    const bool hadPhoto = m_photo.has_value();
    const bool hasNow = photo.has_value();
    emit propertyChanging(QStringLiteral("Photo"));
    emit propertyChanging(QStringLiteral("HasPhoto"));
    m_photo = std::move(photo);
    emit propertyChanged(QStringLiteral("Photo"));
    emit propertyChanged(QStringLiteral("HasPhoto"));
    emit photoChanged();
    if (hadPhoto != hasNow)
        emit hasPhotoChanged();
}

QCoro::Task<void> AccountViewModel::loadPhotoAsync(std::optional<QString> tenantId)
{
    const std::int32_t generation = ++m_photoGeneration;
    setPhoto(std::nullopt);
    auto photos = m_photos;
    if (!photos)
        co_return;
    QPointer<AccountViewModel> self(this);
    try {
        auto credential = co_await getCredentialAsync();
        if (!self)
            co_return;
        auto bytes = co_await photos->getMyPhotoAsync(credential, tenantId, {});
        // A photo from an older sign-in, or one that arrives after signing out, is dropped.
        if (self && m_photoGeneration == generation && m_isSignedIn)
            setPhoto(std::move(bytes));
    } catch (...) {
    }
}

std::optional<QString> AccountViewModel::initialsOf(const std::optional<QString> &name)
{
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    QString text = *name;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at > 0)
        text.truncate(at);
    QString initials;
    int taken = 0;
    for (const QString &piece : text.split(QRegularExpression(QStringLiteral("[ ._-]")), Qt::SkipEmptyParts)) {
        const QChar first = piece.at(0);
        if (!first.isLetter() && first.category() != QChar::Number_DecimalDigit)
            continue;
        initials.append(QChar(QChar::toUpper(first.unicode())));
        if (++taken == 2)
            break;
    }
    if (initials.isEmpty())
        return std::nullopt;
    return initials;
}

} // namespace Tarnwick::Desktop
