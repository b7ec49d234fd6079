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

    // The saved settings, unvalidated; nothing when the file is missing, malformed or names
    // an unknown provider.
    std::optional<AssistantSettings> load() const;
    // Validates, writes the file and gives what it wrote; throws AssistantException.
    AssistantSettings save(const AssistantSettings &settings) const;

    // The file's exact text for settings already checked.
    static QByteArray serialize(const AssistantSettings &checked);

private:
    QString m_path;
};

} // namespace Tarnwick::Assistant
