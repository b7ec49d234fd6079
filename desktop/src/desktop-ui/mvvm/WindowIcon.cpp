#include "desktop-ui/mvvm/WindowIcon.h"

namespace Tarnwick::Desktop {

QIcon WindowIcon::icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/Tarnwick/Desktop/Assets/tarnwick-%1.png").arg(size), QSize(size, size));
    return icon;
}

void WindowIcon::apply(QWindow *window)
{
    if (window)
        window->setIcon(icon());
}

} // namespace Tarnwick::Desktop
