#include "desktop-ui/settings/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>

namespace Tarnwick::Desktop {

Theme::Theme()
{
    if (qApp)
        qApp->installEventFilter(this);
    update();
}

Theme *Theme::instance()
{
    static QPointer<Theme> theme;
    if (!theme) {
        theme = new Theme();
        if (qApp)
            theme->setParent(qApp);
    }
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setVariant(ThemeVariant variant)
{
    if (m_variant == variant)
        return;
    m_variant = variant;
    update();
}

void Theme::update()
{
    const bool dark = m_variant == ThemeVariant::Dark || (m_variant == ThemeVariant::Default && systemPrefersDark());
    m_dark = dark;
    emit changed();
}

QColor Theme::errorText() const
{
    return m_dark ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC5, 0x05, 0x00);
}

QString Theme::monoFamily() const
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char *name : {"Cascadia Mono", "Consolas", "Menlo", "DejaVu Sans Mono"}) {
            if (installed.contains(QLatin1String(name), Qt::CaseInsensitive))
                return QString::fromLatin1(name);
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

bool Theme::systemPrefersDark()
{
    const QByteArray gtkTheme = qgetenv("GTK_THEME").toLower();
    if (gtkTheme.endsWith(":dark") || gtkTheme.endsWith("-dark"))
        return true;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_variant == ThemeVariant::Default)
        update();
    return QObject::eventFilter(watched, event);
}

} // namespace Tarnwick::Desktop
