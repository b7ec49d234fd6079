#pragma once

#include "core/identity/AuthenticationRecord.h"
#include "core/identity/AzureCliCredential.h"
#include "core/identity/BrowserCredential.h"
#include "core/identity/ISignInService.h"

#include <QString>
#include <exception>

namespace Tarnwick::Core {

// Remembers a browser sign-in in a record file ("account.json") that holds no token; the
// tokens live in the token cache in the system's secure store.
class SignInService : public ISignInService {
public:
    // How the credentials are made; the defaults are the program's own.
    struct Options {
        // Authority, client id, token cache, browser launcher and HTTP client of the browser
        // sign-in; the record, automatic authentication and allowed tenants are set here.
        BrowserCredential::Options browser;
        AzureCliCredential::Options azureCli;
    };

    // interactive: whether the browser may be opened without the user asking.
    SignInService(QString recordFile, bool interactive);
    SignInService(QString recordFile, bool interactive, Options options);

    QCoro::Task<std::shared_ptr<TokenCredential>> getCredentialAsync(bool useAzLogin, std::stop_token stop) override;
    QCoro::Task<SignInAccount> signInAsync(std::stop_token stop) override;
    QCoro::Task<std::optional<SignInAccount>> getAccountAsync(std::stop_token stop) override;
    bool signOut() override;

    std::shared_ptr<BrowserCredential> createBrowserCredential(const std::optional<AuthenticationRecord> &record) const;
    QCoro::Task<AuthenticationRecord> authenticateAndSaveAsync(
        std::shared_ptr<BrowserCredential> credential, std::stop_token stop);
    // True when the failure, or one of its inner failures, is exactly a token cache persistence
    // failure.
    static bool isSecureStoreFailure(std::exception_ptr failure);
    // Nothing when the file is missing, is not a JSON object, or names another authority or
    // client than the configured one; read failures of the file reach the caller.
    QCoro::Task<std::optional<AuthenticationRecord>> loadRecordAsync(std::stop_token stop) const;
    // Writes a uniquely named temporary file (0600) beside the record file and moves it over.
    QCoro::Task<void> saveRecordAsync(AuthenticationRecord record, std::stop_token stop) const;
    static SignInAccount toAccount(const AuthenticationRecord &record);

    const QString &recordFile() const { return m_recordFile; }
    bool isInteractive() const { return m_interactive; }

private:
    const QString m_recordFile;
    const bool m_interactive;
    const Options m_options;
};

} // namespace Tarnwick::Core
