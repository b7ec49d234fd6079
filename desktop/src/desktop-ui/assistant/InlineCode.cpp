#include "desktop-ui/assistant/InlineCode.h"

#include "desktop-ui/assistant/AssistantBlocks.h"
#include "desktop-ui/settings/Theme.h"

#include <QQuickTextDocument>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace Tarnwick::Desktop {

const QString InlineCode::MonoFamilies = QStringLiteral("Cascadia Mono, Consolas, Menlo, DejaVu Sans Mono, monospace");

InlineCode::InlineCode(QObject *parent)
    : QObject(parent)
{
}

void InlineCode::setTarget(QObject *target)
{
    if (m_target == target)
        return;
    m_target = target;
    render();
    emit targetChanged();
}

void InlineCode::setText(const QString &text)
{
    m_text = text;
    render();
    emit textChanged();
}

void InlineCode::setBackground(const QColor &color)
{
    if (m_background == color)
        return;
    m_background = color;
    render();
    emit backgroundChanged();
}

QString InlineCode::shownText(const QString &text)
{
    QString shown;
    for (const auto &span : AssistantBlocks::spans(text))
        shown += span.text;
    return shown;
}

void InlineCode::render()
{
    QObject::disconnect(m_waiting);
    if (!m_target)
        return;
    const auto spans = AssistantBlocks::spans(m_text);
    const QString shown = shownText(m_text);
    m_target->setProperty("text", shown);
    const bool anyCode = std::any_of(spans.begin(), spans.end(), [](const AssistantSpan &s) { return s.isCode; });
    auto *quickDocument = m_target->property("textDocument").value<QQuickTextDocument *>();
    if (!anyCode || !quickDocument || !quickDocument->textDocument())
        return;
    QTextDocument *document = quickDocument->textDocument();
    // A text box still being built takes its text only when it is complete: format it then.
    if (document->characterCount() - 1 != shown.size()) {
        m_waiting = connect(document, &QTextDocument::contentsChanged, this, [this] {
            QObject::disconnect(m_waiting);
            render();
        }, Qt::QueuedConnection);
        return;
    }
    QTextCharFormat code;
    code.setFontFamilies({Theme::instance()->monoFamily()});
    if (m_background.isValid())
        code.setBackground(m_background);
    int position = 0;
    for (const auto &span : spans) {
        if (span.isCode) {
            QTextCursor cursor(document);
            cursor.setPosition(position);
            cursor.setPosition(position + int(span.text.size()), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(code);
        }
        position += int(span.text.size());
    }
}

} // namespace Tarnwick::Desktop
