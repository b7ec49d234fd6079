#pragma once

#include <QString>
#include <cstdint>

namespace Tarnwick::Desktop {

// The colour theme as saved; a number outside the members (read from the file) is kept as it
// stands and treated like System.
enum class ThemeChoice : std::int32_t { System = 0, Light = 1, Dark = 2 };

// The member name, or the number for a value outside the members.
QString themeChoiceName(ThemeChoice choice);

} // namespace Tarnwick::Desktop
