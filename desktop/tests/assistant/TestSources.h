#pragma once

#include "assistant/SseReader.h"
#include "support/EventLoop.h"

#include <QByteArrayList>
#include <memory>

namespace Tarnwick::Assistant::Test {

// Hands out fixed chunks, counting how many were asked for.
class ChunkSource : public ByteSource {
public:
    explicit ChunkSource(QByteArrayList chunks, std::shared_ptr<int> reads = std::make_shared<int>(0))
        : m_chunks(std::move(chunks))
        , m_reads(std::move(reads))
    {
    }
    QCoro::Task<std::optional<QByteArray>> readAsync(std::stop_token) override
    {
        ++*m_reads;
        if (m_chunks.isEmpty())
            co_return std::nullopt;
        co_return m_chunks.takeFirst();
    }

private:
    QByteArrayList m_chunks;
    std::shared_ptr<int> m_reads;
};

inline QList<SseEvent> readAll(QByteArrayList chunks)
{
    auto task = [](QByteArrayList chunks) -> QCoro::Task<QList<SseEvent>> {
        SseReader reader(std::make_unique<ChunkSource>(std::move(chunks)));
        QList<SseEvent> events;
        while (auto e = co_await reader.nextAsync({}))
            events.append(*e);
        co_return events;
    };
    return Tarnwick::Test::run(task(std::move(chunks)));
}

} // namespace Tarnwick::Assistant::Test
