#pragma once

#include "core/Error.h"

namespace Tarnwick::Core::Resources {

// A failed Azure Resource Manager call: its status code and the service's own error text.
class AzureRestException : public Error {
public:
    AzureRestException(int statusCode, const QString &text)
        : Error(QStringLiteral("Azure request failed (") + QString::number(statusCode) + QStringLiteral("): ") + text)
        , m_statusCode(statusCode)
    {
    }

    int statusCode() const noexcept { return m_statusCode; }
    QString typeName() const override { return QStringLiteral("Tarnwick.Core.Resources.AzureRestException"); }

private:
    int m_statusCode;
};

} // namespace Tarnwick::Core::Resources
