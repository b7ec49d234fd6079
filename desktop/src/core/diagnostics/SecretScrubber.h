#pragma once

#include <QString>

namespace Tarnwick::Core {

// The one place that decides what counts as a secret in free text: credentials and the row values that
// database servers quote in their errors are masked before text is logged, reported or sent anywhere.
// Safe to call from any thread.
class SecretScrubber {
public:
    // Empty for a null or empty text; otherwise the text with every known kind of secret masked.
    static QString scrub(const QString &text);
    // Only the masking of quoted row values; scrub() ends with it.
    static QString withoutSqlValues(const QString &text);
};

} // namespace Tarnwick::Core
