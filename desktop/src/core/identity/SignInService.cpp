#include "core/identity/SignInService.h"

#include "core/async/Async.h"
#include "core/config/Configuration.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/identity/AuthenticationFailedException.h"
#include "core/identity/DiagnosticCredential.h"
#include "core/identity/SecureStoreUnavailableException.h"
#include "core/identity/SignInRequiredException.h"
#include "core/identity/TokenCachePersistenceException.h"
#include "core/storage/FileReader.h"
#include "core/storage/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <typeinfo>

namespace Tarnwick::Core {

using Diagnostics::DiagnosticCredential;
using Diagnostics::DiagnosticLog;

namespace {

const QString area = QStringLiteral("SignIn");

[[noreturn]] void fileFailure(const QString &what, const QFileDevice &file)
{
    throw Error(QStringLiteral("The sign-in record %1 could not be %2: %3.")
                    .arg(QDir::toNativeSeparators(file.fileName()), what, file.errorString()));
}

} // namespace

SignInService::SignInService(QString recordFile, bool interactive)
    : SignInService(std::move(recordFile), interactive, Options {})
{
}

SignInService::SignInService(QString recordFile, bool interactive, Options options)
    : m_recordFile(std::move(recordFile))
    , m_interactive(interactive)
    , m_options(std::move(options))
{
}

QCoro::Task<std::shared_ptr<TokenCredential>> SignInService::getCredentialAsync(bool useAzLogin, std::stop_token stop)
{
    if (useAzLogin) {
        co_return std::make_shared<DiagnosticCredential>(
            std::make_shared<AzureCliCredential>(m_options.azureCli), QStringLiteral("az login"));
    }
    const std::optional<AuthenticationRecord> record = co_await loadRecordAsync(stop);
    if (!record && !m_interactive) {
        DiagnosticLog::write(area, QStringLiteral("No remembered browser sign-in, so sign in is needed."));
        throw SignInRequiredException();
    }
    std::shared_ptr<BrowserCredential> credential = createBrowserCredential(record);
    if (!record)
        co_await authenticateAndSaveAsync(credential, stop);
    co_return std::make_shared<DiagnosticCredential>(credential, QStringLiteral("the browser sign-in"));
}

QCoro::Task<SignInAccount> SignInService::signInAsync(std::stop_token stop)
{
    std::shared_ptr<BrowserCredential> credential = createBrowserCredential(std::nullopt);
    DiagnosticLog::write(area, QStringLiteral("Opening the browser to sign in."));
    const AuthenticationRecord record = co_await authenticateAndSaveAsync(credential, stop);
    DiagnosticLog::write(area,
        QStringLiteral("Signed in, in %1.")
            .arg(record.tenantId.trimmed().isEmpty() ? QStringLiteral("the home tenant")
                                                     : QStringLiteral("tenant ") + record.tenantId));
    co_return toAccount(record);
}

QCoro::Task<std::optional<SignInAccount>> SignInService::getAccountAsync(std::stop_token stop)
{
    const std::optional<AuthenticationRecord> record = co_await loadRecordAsync(stop);
    if (!record)
        co_return std::nullopt;
    co_return toAccount(*record);
}

bool SignInService::signOut()
{
    QFile file(m_recordFile);
    if (!file.exists())
        return false;
    if (!file.remove())
        fileFailure(QStringLiteral("removed"), file);
    return true;
}

std::shared_ptr<BrowserCredential> SignInService::createBrowserCredential(
    const std::optional<AuthenticationRecord> &record) const
{
    BrowserCredential::Options options = m_options.browser;
    options.authenticationRecord = record;
    options.disableAutomaticAuthentication = !m_interactive;
    options.additionallyAllowedTenants = {QStringLiteral("*")};
    return std::make_shared<BrowserCredential>(std::move(options));
}

QCoro::Task<AuthenticationRecord> SignInService::authenticateAndSaveAsync(
    std::shared_ptr<BrowserCredential> credential, std::stop_token stop)
{
    std::optional<AuthenticationRecord> record;
    std::exception_ptr storeFailure;
    TokenRequestContext context;
    context.scopes << QString::fromLatin1(Configuration::ResourceManagerScope);
    try {
        record = co_await credential->authenticateAsync(context, stop);
    } catch (const AuthenticationFailedException &) {
        if (!isSecureStoreFailure(std::current_exception()))
            throw;
        storeFailure = std::current_exception();
    }
    if (storeFailure)
        throw Identity::SecureStoreUnavailableException(storeFailure);
    co_await saveRecordAsync(*record, stop);
    co_return *record;
}

bool SignInService::isSecureStoreFailure(std::exception_ptr failure)
{
    for (std::exception_ptr current = failure; current; current = exceptionInner(current)) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            if (typeid(e) == typeid(TokenCachePersistenceException))
                return true;
        } catch (...) {
        }
    }
    return false;
}

QCoro::Task<std::optional<AuthenticationRecord>> SignInService::loadRecordAsync(std::stop_token stop) const
{
    throwIfStopped(stop);
    std::optional<QByteArray> content;
    try {
        // A record is a few short strings.
        content = FileReader::read(m_recordFile, 1024 * 1024);
    } catch (const FileReadError &e) {
        throw Error(QStringLiteral("The sign-in record %1 could not be read: %2.")
                        .arg(QDir::toNativeSeparators(m_recordFile), e.reason()),
            std::current_exception());
    }
    if (!content)
        co_return std::nullopt;
    std::optional<AuthenticationRecord> record = AuthenticationRecord::deserialize(*content);
    // The file is the user's to edit: tokens only ever go to the configured authority.
    const BrowserCredential::Options &browser = m_options.browser;
    if (record
        && (record->authority.compare(BrowserCredential::authorityName(browser.authority), Qt::CaseInsensitive) != 0
            || record->clientId.compare(browser.clientId, Qt::CaseInsensitive) != 0))
        co_return std::nullopt;
    co_return record;
}

QCoro::Task<void> SignInService::saveRecordAsync(AuthenticationRecord record, std::stop_token stop) const
{
    throwIfStopped(stop);
    try {
        SafeFile::replace(m_recordFile, record.serialize());
    } catch (const SafeFileError &e) {
        const QString shown = QDir::toNativeSeparators(e.path());
        switch (e.step()) {
        case SafeFileError::Step::CreateFolder:
            throw Error(QStringLiteral("The folder %1 could not be made: %2.").arg(shown, e.reason()),
                std::current_exception());
        case SafeFileError::Step::Write:
            throw Error(QStringLiteral("The sign-in record %1 could not be written: %2.").arg(shown, e.reason()),
                std::current_exception());
        case SafeFileError::Step::Replace:
            break;
        }
        throw Error(QStringLiteral("The sign-in record %1 could not be replaced: %2.").arg(shown, e.reason()),
            std::current_exception());
    }
    co_return;
}

SignInAccount SignInService::toAccount(const AuthenticationRecord &record)
{
    return SignInAccount {
        record.username, record.tenantId.isNull() ? std::nullopt : std::optional<QString>(record.tenantId)};
}

} // namespace Tarnwick::Core
