#pragma once

#include "desktop-ui/settings/DesktopSettings.h"

#include <QObject>
#include <QString>

namespace Tarnwick::Desktop {

// Owns "desktop.json" for the whole run: read once at start-up, written on save.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    // Reads the file; failures other than a damaged file leave by exception.
    explicit SettingsStore(QString file, QObject *parent = nullptr);

    const QString &file() const { return m_file; }
    const DesktopSettings &current() const { return m_current; }

    // Missing or null file: defaults; unreadable JSON: a ".damaged" copy, then defaults.
    DesktopSettings load() const;
    // Writes, then makes the record current, then emits changed(); a failed write changes nothing.
    void save(const DesktopSettings &settings);

    // The file's exact text for a record.
    static QString serialize(const DesktopSettings &settings);

signals:
    void changed();

private:
    QString m_file;
    DesktopSettings m_current;
};

} // namespace Tarnwick::Desktop
