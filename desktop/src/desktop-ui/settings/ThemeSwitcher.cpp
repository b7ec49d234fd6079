#include "desktop-ui/settings/ThemeSwitcher.h"

#include "desktop-ui/settings/SettingsStore.h"

#include <QGuiApplication>

namespace Tarnwick::Desktop {

ThemeVariant ThemeSwitcher::toVariant(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::Light:
        return ThemeVariant::Light;
    case ThemeChoice::Dark:
        return ThemeVariant::Dark;
    default:
        return ThemeVariant::Default;
    }
}

void ThemeSwitcher::follow(QGuiApplication *application, SettingsStore *store)
{
    Q_UNUSED(application); // the theme is process-wide; every window binds to it
    Theme::instance()->setVariant(toVariant(store->current().theme));
    QObject::connect(store, &SettingsStore::changed, Theme::instance(),
        [store] { Theme::instance()->setVariant(toVariant(store->current().theme)); });
}

} // namespace Tarnwick::Desktop
