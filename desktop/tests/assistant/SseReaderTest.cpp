#include "TestSources.h"

#include "core/Error.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Assistant;
using namespace Tarnwick::Assistant::Test;

namespace {
SseEvent ev(OptionalString name, QString data)
{
    return SseEvent {std::move(name), std::move(data)};
}
} // namespace

TEST(SseReader, EventStreams)
{
    struct Case {
        const char *what;
        QByteArrayList chunks;
        QList<SseEvent> events;
    };
    const Case cases[] = {
        {"named event", {"event: message_start\ndata: {\"a\":1}\n\n"}, {ev("message_start", "{\"a\":1}")}},
        {"multi-line data", {"data: a\ndata:  b\n\n"}, {ev({}, "a\nb")}},
        {"CR LF and lone CR", {"data: a\r\n\r\ndata: b\r\rdata: c\n\n"}, {ev({}, "a"), ev({}, "b"), ev({}, "c")}},
        {"CR LF split across chunks", {"data: a\r", "\n", "\r", "\ndata: b\n\n"}, {ev({}, "a"), ev({}, "b")}},
        {"last event without blank line", {"data: x"}, {ev({}, "x")}},
        {"only comments and blanks", {": hi\n\n: there\n\n\n"}, {}},
        {"name cleared by blank line", {"event: e\n\ndata: d\n\n"}, {ev({}, "d")}},
        {"field names are case-sensitive", {"Event: e\nDATA: x\ndata: y\n\n"}, {ev({}, "y")}},
        {"other fields ignored", {"id: 1\nretry: 5\nnocolon\ndata: z\n\n"}, {ev({}, "z")}},
        {"UTF-8 split inside a character", {"data: \xc3", "\xa9\n\n"}, {ev({}, QStringLiteral(u"\u00e9"))}},
        {"byte-order mark",
            {"\xef\xbb\xbf"
             "data: bom\n\n"},
            {ev({}, "bom")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readAll(c.chunks), c.events) << c.what;
}

TEST(SseReader, HandsOutEachEventBeforeReadingFurther)
{
    auto reads = std::make_shared<int>(0);
    auto task = [&]() -> QCoro::Task<void> {
        SseReader reader(std::make_unique<ChunkSource>(QByteArrayList {"data: 1\n\n", "data: 2\n\n"}, reads));
        auto first = co_await reader.nextAsync({});
        EXPECT_EQ(first->data, "1");
        EXPECT_EQ(*reads, 1);
        auto second = co_await reader.nextAsync({});
        EXPECT_EQ(second->data, "2");
        EXPECT_EQ(*reads, 2);
        EXPECT_FALSE(co_await reader.nextAsync({}));
    };
    Tarnwick::Test::run(task());
}

TEST(SseReader, RefusesAnEndlessLine)
{
    QByteArrayList chunks;
    const QByteArray block(1024 * 1024, 'a');
    chunks << "data: ";
    for (int i = 0; i < 5; ++i)
        chunks << block;
    EXPECT_THROW(readAll(chunks), Tarnwick::Core::Error);
}
