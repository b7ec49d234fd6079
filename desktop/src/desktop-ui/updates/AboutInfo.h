#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Tarnwick::Desktop {

// What the about window shows besides its caller's name and note: the running version and the
// maker's two links.
class AboutInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString websiteText READ websiteText CONSTANT)
    Q_PROPERTY(QString websiteAddress READ websiteAddress CONSTANT)
    Q_PROPERTY(QString supportText READ supportText CONSTANT)

public:
    static AboutInfo *create(QQmlEngine *, QJSEngine *);

    // major.minor.build of the running version, or empty when the build recorded none.
    static QString version();
    // "Version " followed by the version, or by "unknown".
    static QString versionText();
    static QString websiteText();
    static QString websiteAddress();
    // The support mailbox as an address, without "mailto:".
    static QString supportText();
    // The support mail link whose subject is the name and the version.
    Q_INVOKABLE static QString supportLink(const QString &name);

private:
    AboutInfo() = default;
};

} // namespace Tarnwick::Desktop
