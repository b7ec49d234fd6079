#pragma once

#include "AssistantRecords.h"

#include <QStringList>

namespace Tarnwick::Assistant {

// Checks on the images attached to a question.
class AssistantImages {
public:
    static const QStringList MediaTypes;
    static constexpr int MaxCount = 4;
    static constexpr qint64 MaxBytes = 4'000'000;

    // Throws AssistantException for too many images, a media type outside the four, data that
    // is not base64, or an image too large.
    static void check(const ReadOnlyList<AssistantImage> &images);
    static void check(const QList<AssistantImage> &images);
    // The decoded size that the base64 text stands for.
    static qint64 bytesOf(const QString &base64);
    // Standard base64 (white space between characters allowed).
    static bool isBase64(const QString &text);
};

} // namespace Tarnwick::Assistant
