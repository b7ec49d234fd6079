#pragma once

#include <QString>

namespace Tarnwick::Core {

// The per-user folder that holds every file the program writes itself.
class TarnwickPaths {
public:
    // $XDG_DATA_HOME/Tarnwick, else ~/.local/share/Tarnwick; read afresh on each call and never created here.
    static QString appDataFolder();
};

} // namespace Tarnwick::Core
