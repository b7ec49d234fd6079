#pragma once

#include "core/identity/TokenCredential.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace Tarnwick::Test {

// A token credential that answers at once and records what it was asked. A numbered one answers
// "<token>-1", "<token>-2", ... so a test can tell which request carried which token.
struct FakeCredential : Core::TokenCredential {
    explicit FakeCredential(QString token = QStringLiteral("tok"), bool numbered = false)
        : token(std::move(token))
        , numbered(numbered)
    {
    }

    QCoro::Task<Core::AccessToken> getTokenAsync(Core::TokenRequestContext context, std::stop_token) override
    {
        contexts.push_back(context);
        const QString text = numbered ? token + QStringLiteral("-%1").arg(contexts.size()) : token;
        co_return Core::AccessToken {text, QDateTime::currentDateTimeUtc().addSecs(lifetimeSeconds)};
    }

    QString token;
    bool numbered;
    qint64 lifetimeSeconds = 3600;
    std::vector<Core::TokenRequestContext> contexts;
};

} // namespace Tarnwick::Test
