#pragma once

#include "core/identity/SignInAccount.h"
#include "core/identity/TokenCredential.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core {

// The program's Azure identity: the credential every Azure caller uses, the browser sign-in,
// the remembered account and sign-out.
class ISignInService {
public:
    virtual ~ISignInService() = default;

    // A new credential on every call (callers keep it): az login's, or the remembered browser
    // sign-in's. Throws SignInRequiredException when nothing is remembered and the browser may
    // not be opened by itself.
    virtual QCoro::Task<std::shared_ptr<TokenCredential>> getCredentialAsync(bool useAzLogin, std::stop_token stop) = 0;
    // Opens the browser and remembers the account. Throws SecureStoreUnavailableException when
    // the sign-in cannot be kept in the system's secure store.
    virtual QCoro::Task<SignInAccount> signInAsync(std::stop_token stop) = 0;
    // The remembered account, or nothing.
    virtual QCoro::Task<std::optional<SignInAccount>> getAccountAsync(std::stop_token stop) = 0;
    // True when a remembered sign-in was forgotten, false when there was none.
    virtual bool signOut() = 0;
};

} // namespace Tarnwick::Core
