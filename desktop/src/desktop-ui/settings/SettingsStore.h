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

    // The most the file is read to; a longer one counts as damaged.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    // Missing or null file: defaults; unreadable JSON: a ".damaged" copy, then defaults. Throws
    // FileError when the file cannot be read, or the path names something else than a file.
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
