#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace Tarnwick::Desktop {

// A modal yes/no question to the user.
class IDialogService {
public:
    virtual ~IDialogService() = default;
    // True only when the user answered Yes.
    virtual QCoro::Task<bool> confirmAsync(QString question, QString detail) = 0;
};

} // namespace Tarnwick::Desktop
