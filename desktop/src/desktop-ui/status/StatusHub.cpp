#include "desktop-ui/status/StatusHub.h"

#include <QQmlEngine>
#include <QWindow>

namespace Tarnwick::Desktop {

StatusHub *StatusHub::of(QWindow *window)
{
    if (!window)
        return nullptr;
    // A child of the window: it goes when the window goes.
    auto *hub = window->findChild<StatusHub *>(QString(), Qt::FindDirectChildrenOnly);
    if (!hub) {
        hub = new StatusHub(window);
        QQmlEngine::setObjectOwnership(hub, QQmlEngine::CppOwnership);
    }
    return hub;
}

std::optional<QString> StatusHub::doing() const
{
    for (auto it = m_busy.crbegin(); it != m_busy.crend(); ++it) {
        if (it->text && !it->text->trimmed().isEmpty())
            return it->text;
    }
    return std::nullopt;
}

QVariant StatusHub::doingValue() const
{
    if (m_busy.isEmpty())
        return {};
    return doing().value_or(QStringLiteral("Working..."));
}

void StatusHub::say(QObject *note, const QVariant &text)
{
    const QString value = text.isNull() ? QString() : text.toString();
    if (!value.trimmed().isEmpty()) {
        m_message = value;
        m_owner = note;
    } else if (m_owner == note) {
        m_message.reset();
        m_owner = nullptr;
    }
    raise();
}

void StatusHub::attachBar()
{
    m_hasBar = true;
    raise();
}

} // namespace Tarnwick::Desktop
