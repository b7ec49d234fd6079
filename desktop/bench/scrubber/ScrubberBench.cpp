// Prints the secret scrubber's time per megabyte on hostile texts from 64 KiB to 4 MiB, and for each
// shape the ratio of the largest text's time per megabyte to the smallest's: near 1 when the scrubber
// is linear in its input, growing with the size when some pattern backtracks over what it saw.
#include "core/diagnostics/SecretScrubber.h"

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using Tarnwick::Core::SecretScrubber;

namespace {

struct Shape {
    const char *name;
    QString unit; // repeated up to the size
};

QString repeated(const QString &unit, qsizetype bytes)
{
    QString text;
    text.reserve(bytes + unit.size());
    while (text.size() * 2 < bytes) // two bytes per UTF-16 unit
        text += unit;
    return text;
}

double secondsPerMegabyte(const QString &text)
{
    const double megabytes = double(text.size()) * 2 / (1024.0 * 1024.0);
    double best = 1e300;
    // The best of a few runs, so that a stray pause of the machine does not read as growth.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString out = SecretScrubber::scrub(text);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        if (out.isEmpty())
            std::printf("(empty)\n");
    }
    return best / megabytes;
}

} // namespace

int main()
{
    const std::vector<Shape> shapes = {
        {"json value ending in a backslash", QStringLiteral("\"password\":\"\\")},
        {"json value never closed", QStringLiteral("\"password\":\"")},
        {"json key never closed", QStringLiteral("\"password")},
        {"json value of escapes", QStringLiteral("\"token\": \"\\\"\\\\")},
        {"authorization without value", QStringLiteral("Authorization: ")},
        {"bearer without token", QStringLiteral("Bearer ")},
        {"web token prefix", QStringLiteral("eyJaaaaa.")},
        {"web token parts", QStringLiteral("eyJaaaaaaaaaa.bbbbbbbb")},
        {"address without @", QStringLiteral("://user:pass")},
        {"address colons", QStringLiteral("://u:")},
        {"key= quote never closed", QStringLiteral("password=\"")},
        {"key= single quote never closed", QStringLiteral("api key = '")},
        {"key prefix", QStringLiteral("shared access ")},
        {"duplicate key never closed", QStringLiteral("The duplicate key value is (")},
        {"duplicate key, no closing", QStringLiteral("The duplicate key value is (x) .")},
        {"truncated value never closed", QStringLiteral("Truncated value: '")},
        {"truncated value, no closing", QStringLiteral("Truncated value: 'x' .")},
        {"converted value never closed", QStringLiteral("converting the nvarchar value '")},
        {"converted value, no closing", QStringLiteral("converting the nvarchar value 'x' t ")},
        {"converted value, long type", QStringLiteral("converting the aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")},
        {"plain text", QStringLiteral("The quick brown fox jumps over the lazy dog. ")},
    };
    const std::vector<qsizetype> sizes = {64 * 1024, 256 * 1024, 1024 * 1024, 4 * 1024 * 1024};
    // The patterns are built, and the engine's working memory grown, on first use: no part of any size's time.
    SecretScrubber::scrub(repeated(shapes.front().unit, sizes.back()));

    std::printf("%-34s", "shape (ms per MiB)");
    for (qsizetype size : sizes)
        std::printf(" %9lld KiB", static_cast<long long>(size / 1024));
    std::printf("  ratio 4 MiB/64 KiB\n");
    double worst = 0;
    for (const Shape &shape : shapes) {
        std::printf("%-34s", shape.name);
        std::vector<double> perMegabyte;
        for (qsizetype size : sizes) {
            perMegabyte.push_back(secondsPerMegabyte(repeated(shape.unit, size)));
            std::printf(" %13.2f", perMegabyte.back() * 1000);
            std::fflush(stdout);
        }
        const double ratio = perMegabyte.back() / perMegabyte.front();
        worst = std::max(worst, ratio);
        std::printf("  %6.2f\n", ratio);
    }
    std::printf("largest ratio: %.2f\n", worst);
    return 0;
}
