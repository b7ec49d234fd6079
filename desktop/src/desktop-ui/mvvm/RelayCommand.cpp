#include "desktop-ui/mvvm/RelayCommand.h"

#include <core/async/Async.h>

namespace Tarnwick::Desktop {

RelayCommand::RelayCommand(Body body, std::function<bool()> canRun, QObject *parent)
    : QObject(parent)
    , m_body(std::move(body))
    , m_canRun(std::move(canRun))
{
}

void RelayCommand::execute(const QVariant &parameter)
{
    if (!canExecute())
        return;
    try {
        m_body(parameter);
    } catch (...) {
        Core::reportUnobserved(std::current_exception(), QStringLiteral("RelayCommand"));
    }
}

} // namespace Tarnwick::Desktop
