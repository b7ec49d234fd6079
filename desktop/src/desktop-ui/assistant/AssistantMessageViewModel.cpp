#include "desktop-ui/assistant/AssistantMessageViewModel.h"

#include "desktop-ui/assistant/AssistantBlockViewModel.h"
#include "desktop-ui/assistant/AssistantBlocks.h"

#include <core/text/UnicodeText.h>

#include <QStringList>
#include <stop_token>

namespace Tarnwick::Desktop {

AssistantMessageViewModel::AssistantMessageViewModel(
    bool isUser, const QString &text, QList<AssistantImageViewModel *> images, QObject *parent)
    : ViewModelBase(parent)
    , m_images(std::move(images))
    , m_isUser(isUser)
    , m_blocks(new ObjectListModel(this))
{
    setText(text);
}

AssistantMessageViewModel::AssistantMessageViewModel(Assistant::AssistantCall call, const QString &text, QObject *parent)
    : ViewModelBase(parent)
    , m_call(std::move(call))
    , m_blocks(new ObjectListModel(this))
{
    setText(text);
}

void AssistantMessageViewModel::setText(const QString &text)
{
    if (setField(m_text, text, QStringLiteral("Text"), [this] { emit textChanged(); }))
        onTextChanged();
}

void AssistantMessageViewModel::onTextChanged()
{
    emit canCopyChanged();
    const auto blocks = AssistantBlocks::split(m_text);
    const int kept = std::min(int(blocks.size()), m_blocks->count());
    for (int i = 0; i < kept; ++i)
        m_blocks->itemAt<AssistantBlockViewModel>(i)->update(blocks[i]);
    for (int i = kept; i < blocks.size(); ++i)
        m_blocks->append(new AssistantBlockViewModel(blocks[i], this));
    while (m_blocks->count() > blocks.size()) {
        QObject *surplus = m_blocks->at(m_blocks->count() - 1);
        m_blocks->removeAt(m_blocks->count() - 1);
        surplus->deleteLater();
    }
}

void AssistantMessageViewModel::setNote(std::optional<QString> note)
{
    setField(m_note, std::move(note), QStringLiteral("Note"), [this] { emit noteChanged(); });
}

void AssistantMessageViewModel::setResult(std::optional<QString> result)
{
    if (setField(m_result, std::move(result), QStringLiteral("Result"), [this] { emit resultChanged(); }))
        emit canCopyChanged();
}

void AssistantMessageViewModel::setPending(bool pending)
{
    setField(m_isPending, pending, QStringLiteral("IsPending"), [this] { emit isPendingChanged(); });
}

QString AssistantMessageViewModel::who() const
{
    if (m_call)
        return QStringLiteral("Action: ") + m_call->name;
    return m_isUser ? QStringLiteral("You") : QStringLiteral("Assistant");
}

bool AssistantMessageViewModel::canCopy() const
{
    if (m_call)
        return m_result && !m_result->isEmpty();
    return !m_isUser && !m_text.isEmpty();
}

QString AssistantMessageViewModel::visible(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        const char32_t c = Core::UnicodeText::codePointAt(text, i, units);
        // One form for every hidden character, line breaks included: the fonts at hand draw some
        // control symbols (␡) as boxes.
        if (Core::UnicodeText::isHidden(c))
            out += u'<' + Core::UnicodeText::codePointName(c) + u'>';
        else
            out += QStringView(text).mid(i, units);
    }
    return out;
}

QString AssistantMessageViewModel::arguments() const
{
    if (!m_call)
        return QString();
    const auto members = AssistantBlocks::members(m_call->arguments);
    if (!members)
        return visible(AssistantBlocks::argumentLines(m_call->arguments));
    QStringList lines;
    for (const auto &m : *members)
        lines.append(visible(m.name) + QStringLiteral(": ") + visible(m.text));
    return lines.join(u'\n');
}

std::optional<QString> AssistantMessageViewModel::script() const
{
    if (!m_call)
        return std::nullopt;
    return AssistantBlocks::scriptOf(m_call->arguments);
}

QVariant AssistantMessageViewModel::scriptValue() const
{
    const auto value = script();
    return value ? QVariant(*value) : QVariant();
}

RelayCommand *AssistantMessageViewModel::runCommand()
{
    if (!m_runCommand)
        m_runCommand = new RelayCommand([this](const QVariant &) { run(); }, nullptr, this);
    return m_runCommand;
}

RelayCommand *AssistantMessageViewModel::skipCommand()
{
    if (!m_skipCommand)
        m_skipCommand = new RelayCommand([this](const QVariant &) { skip(); }, nullptr, this);
    return m_skipCommand;
}

void AssistantMessageViewModel::decide(bool run, const QString &said)
{
    m_decision.trySetResult(Decision {said.trimmed(), run});
}

QCoro::Task<AssistantMessageViewModel::Decision> AssistantMessageViewModel::decisionAsync(std::stop_token stop)
{
    setPending(true);
    // The callback only completes the one-shot result, whose awaiter resumes through a post.
    auto decision = m_decision;
    std::stop_callback onStop(stop, [decision]() mutable { decision.trySetCanceled(); });
    try {
        Decision result = co_await decision;
        setPending(false);
        co_return result;
    } catch (...) {
        setPending(false);
        throw;
    }
}

} // namespace Tarnwick::Desktop
