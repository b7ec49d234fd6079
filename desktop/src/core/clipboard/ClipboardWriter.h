#pragma once

#include <QString>

namespace Tarnwick::Core {

// Puts text on the desktop clipboard marked as a secret, so that clipboard managers keep it out
// of their history (the x-kde-passwordManagerHint format beside the text). UI thread only.
class ClipboardWriter {
public:
    ClipboardWriter() = delete;

    // The name and value of the format that asks managers not to keep the text.
    static constexpr char HintFormat[] = "x-kde-passwordManagerHint";
    static constexpr char HintValue[] = "secret";

    // Always true; throws Error with a finished sentence when there is no clipboard to set.
    static bool setText(const QString &text);
};

} // namespace Tarnwick::Core
