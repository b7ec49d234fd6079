#pragma once

#include "AssistantSettings.h"

#include <optional>

namespace Tarnwick::Assistant {

// The file "assistant.json": provider, optional endpoint and model.
class AssistantSettingsStore {
public:
    explicit AssistantSettingsStore(QString path)
        : m_path(std::move(path))
    {
    }

    const QString &path() const { return m_path; }

    // The most the file is read to; a longer one counts as no settings.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    // The saved settings, unvalidated; nothing when the file is missing, malformed or names
    // an unknown provider. Throws Core::Error when the file cannot be read.
    std::optional<AssistantSettings> load() const;
    // Validates, writes the file and gives what it wrote; throws AssistantException.
    AssistantSettings save(const AssistantSettings &settings) const;

    // The file's exact text for settings already checked.
    static QByteArray serialize(const AssistantSettings &checked);

private:
    QString m_path;
};

} // namespace Tarnwick::Assistant
