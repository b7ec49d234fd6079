#pragma once

#include "core/identity/TokenCredential.h"

#include <chrono>
#include <memory>

namespace Tarnwick::Core::Diagnostics {

// The credential the program hands around: the sign-in's own credential, with one line per
// token under "Token". Tokens and failures pass through unchanged.
class DiagnosticCredential : public TokenCredential {
public:
    // label: where the tokens come from ("az login", "the browser sign-in").
    DiagnosticCredential(std::shared_ptr<TokenCredential> inner, QString label);

    QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext context, std::stop_token stop) override;

    // "<scopes> in the home tenant" or "<scopes> in tenant <id>".
    static QString describe(const TokenRequestContext &context);
    void got(const TokenRequestContext &context, const AccessToken &token,
        std::chrono::steady_clock::time_point start) const;

    const std::shared_ptr<TokenCredential> &inner() const { return m_inner; }
    const QString &label() const { return m_label; }

private:
    const std::shared_ptr<TokenCredential> m_inner;
    const QString m_label;
};

} // namespace Tarnwick::Core::Diagnostics
