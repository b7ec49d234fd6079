#pragma once

#include "AssistantRecords.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringDecoder>
#include <QStringList>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Assistant {

// One server-sent event: its name (the "event:" field) and its data lines joined by LF.
struct SseEvent {
    OptionalString name;
    QString data;

    bool operator==(const SseEvent &) const = default;
    QString toString() const;
};

// Bytes as they arrive: a network body, or captured bytes in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next chunk, or nothing at the end of the stream.
    virtual QCoro::Task<std::optional<QByteArray>> readAsync(std::stop_token stop) = 0;
};

// Reads a text/event-stream lazily: an event is handed out as soon as the line that ends it
// has arrived, and nothing more is read until the next event is asked for.
class SseReader {
public:
    // A line, and the data held for one event, are capped so that a broken or hostile
    // endpoint cannot make the reader hold unbounded text.
    static constexpr qsizetype MaxLineLength = 4 * 1024 * 1024;
    static constexpr qsizetype MaxEventLength = 16 * 1024 * 1024;

    explicit SseReader(std::unique_ptr<ByteSource> source);

    // The next event, or nothing when the stream has ended.
    QCoro::Task<std::optional<SseEvent>> nextAsync(std::stop_token stop);

private:
    // The next line without its end, or nothing at the end of the stream.
    QCoro::Task<std::optional<QString>> lineAsync(std::stop_token stop);
    void decode(const QByteArray &bytes);

    std::unique_ptr<ByteSource> m_source;
    std::optional<QStringDecoder> m_decoder;
    QByteArray m_head; // the first bytes, held until the encoding is known
    QString m_text; // decoded text not yet split into lines
    qsizetype m_scan = 0;
    bool m_skipLf = false; // the last line ended with CR; a following LF belongs to it
    bool m_ended = false;
    OptionalString m_name;
    QStringList m_data;
    qsizetype m_dataLength = 0;
};

} // namespace Tarnwick::Assistant
