#pragma once

#include "desktop-ui/settings/Theme.h"
#include "desktop-ui/settings/ThemeChoice.h"

class QGuiApplication;

namespace Tarnwick::Desktop {

class SettingsStore;

// Keeps the program's theme in step with the saved settings.
class ThemeSwitcher {
public:
    ThemeSwitcher() = delete;

    // Applies the current choice at once, then again on every change of the store.
    static void follow(QGuiApplication *application, SettingsStore *store);
    static ThemeVariant toVariant(ThemeChoice choice);
};

} // namespace Tarnwick::Desktop
