#pragma once

#include <QString>
#include <exception>

namespace Tarnwick::Desktop {

// The one line a view shows for a caught failure; the whole failure goes to the diagnostics log.
class ErrorText {
public:
    ErrorText() = delete;

    // ("short" is a C++ keyword.)
    static QString shortText(std::exception_ptr failure);
};

} // namespace Tarnwick::Desktop
