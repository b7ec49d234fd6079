#pragma once

#include "core/Error.h"

namespace Tarnwick::Assistant {

// Every assistant failure worded for the user; callers show the message unchanged.
class AssistantException : public Core::Error {
public:
    explicit AssistantException(QString message, std::exception_ptr inner = nullptr)
        : Core::Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override { return QStringLiteral("Tarnwick.Assistant.AssistantException"); }
};

} // namespace Tarnwick::Assistant
