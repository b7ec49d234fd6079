#include "SseReader.h"

#include "core/async/Async.h"
#include "core/Error.h"

namespace Tarnwick::Assistant {

QString SseEvent::toString() const
{
    using namespace RecordText;
    return record("SseEvent", {{"Name", of(name)}, {"Data", of(data)}});
}

SseReader::SseReader(std::unique_ptr<ByteSource> source)
    : m_source(std::move(source))
{
}

void SseReader::decode(const QByteArray &bytes)
{
    if (!m_decoder) {
        // A byte-order mark at the start chooses the encoding; without one the text is UTF-8.
        m_head += bytes;
        if (m_head.size() < 4 && !bytes.isEmpty())
            return;
        const auto encoding = QStringConverter::encodingForData(m_head).value_or(QStringConverter::Utf8);
        m_decoder.emplace(encoding);
        m_text += m_decoder->decode(m_head);
        m_head.clear();
        return;
    }
    m_text += m_decoder->decode(bytes);
}

QCoro::Task<std::optional<QString>> SseReader::lineAsync(std::stop_token stop)
{
    for (;;) {
        if (m_skipLf && !m_text.isEmpty()) {
            if (m_text.front() == u'\n')
                m_text.remove(0, 1);
            m_skipLf = false;
        }
        for (; m_scan < m_text.size(); ++m_scan) {
            const QChar c = m_text.at(m_scan);
            if (c == u'\n' || c == u'\r') {
                QString line = m_text.left(m_scan);
                m_text.remove(0, m_scan + 1);
                m_scan = 0;
                m_skipLf = c == u'\r';
                co_return line;
            }
        }
        if (m_text.size() > MaxLineLength)
            throw Core::Error(
                QStringLiteral("The answer stream sent a line longer than %1 characters.").arg(MaxLineLength));
        if (m_ended) {
            if (m_text.isEmpty())
                co_return std::nullopt;
            QString line = std::move(m_text);
            m_text.clear();
            m_scan = 0;
            co_return line;
        }
        Core::throwIfStopped(stop);
        auto chunk = co_await m_source->readAsync(stop);
        Core::throwIfStopped(stop);
        if (!chunk) {
            m_ended = true;
            if (!m_decoder)
                decode(QByteArray());
            else
                m_text += m_decoder->decode(QByteArray());
        } else {
            decode(*chunk);
        }
    }
}

QCoro::Task<std::optional<SseEvent>> SseReader::nextAsync(std::stop_token stop)
{
    auto take = [this]() {
        SseEvent event {m_name, m_data.join(u'\n')};
        m_name.reset();
        m_data.clear();
        m_dataLength = 0;
        return event;
    };
    for (;;) {
        auto line = co_await lineAsync(stop);
        if (!line) {
            if (!m_data.isEmpty())
                co_return take();
            co_return std::nullopt;
        }
        if (line->isEmpty()) {
            if (!m_data.isEmpty())
                co_return take();
            m_name.reset();
            continue;
        }
        if (line->startsWith(u':'))
            continue;
        if (line->startsWith(QLatin1String("event:"))) {
            m_name = line->mid(6).trimmed();
        } else if (line->startsWith(QLatin1String("data:"))) {
            qsizetype start = 5;
            while (start < line->size() && line->at(start).isSpace())
                ++start;
            m_dataLength += line->size() - start + 1;
            if (m_dataLength > MaxEventLength)
                throw Core::Error(
                    QStringLiteral("The answer stream sent an event longer than %1 characters.").arg(MaxEventLength));
            m_data.append(line->mid(start));
        }
    }
}

} // namespace Tarnwick::Assistant
