#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Tarnwick::Desktop {

// The toolkit's theme variant: Default follows the operating system.
enum class ThemeVariant { Default, Light, Dark };

// The one theme of the program, shared by every window and engine: windows bind
// Universal.theme to universalTheme, so a change recolours all of them at once.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int variant READ variantNumber NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(int universalTheme READ universalTheme NOTIFY changed)
    Q_PROPERTY(QColor errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QColor tagWarn READ tagWarn CONSTANT)
    Q_PROPERTY(QColor tagSource READ tagSource CONSTANT)
    Q_PROPERTY(QColor tagFailed READ tagFailed CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

public:
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *engine);

    ThemeVariant variant() const { return m_variant; }
    void setVariant(ThemeVariant variant);

    int variantNumber() const { return static_cast<int>(m_variant); }
    bool dark() const { return m_dark; }
    // The Universal style's Theme enumeration: 0 light, 1 dark.
    int universalTheme() const { return m_dark ? 1 : 0; }
    QColor errorText() const;
    QColor tagWarn() const { return QColor(0xD9, 0xA3, 0x00); }
    QColor tagSource() const { return QColor(0x2E, 0x9E, 0x4F); }
    QColor tagFailed() const { return QColor(0xD6, 0x45, 0x45); }
    // The first installed family of the program's monospace list.
    QString monoFamily() const;

    // Whether the desktop asks for dark colours (Qt 6.4 has no colour-scheme hint).
    static bool systemPrefersDark();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Theme();
    void update();

    ThemeVariant m_variant = ThemeVariant::Default;
    bool m_dark = false;
};

} // namespace Tarnwick::Desktop
