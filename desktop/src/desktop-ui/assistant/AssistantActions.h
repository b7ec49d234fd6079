#pragma once

#include <assistant/AssistantRecords.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <stop_token>

namespace Tarnwick::Desktop {

// The tools a host offers the model, and the function that carries out one call of them.
struct AssistantActions {
    using RunFunction = std::function<QCoro::Task<QString>(Assistant::AssistantCall call, std::stop_token stop)>;

    Assistant::ReadOnlyList<Assistant::AssistantAction> offered;
    RunFunction run;
};

} // namespace Tarnwick::Desktop
