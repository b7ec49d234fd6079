#include "desktop-ui/assistant/AssistantBlockViewModel.h"

namespace Tarnwick::Desktop {

AssistantBlockViewModel::AssistantBlockViewModel(const AssistantBlock &block, QObject *parent)
    : ViewModelBase(parent)
    , m_isCode(block.isCode)
    , m_language(block.language)
    , m_text(block.text)
{
}

void AssistantBlockViewModel::update(const AssistantBlock &block)
{
    // Announced every time, so a view that switched templates looks again.
    emit propertyChanging(QStringLiteral("IsCode"));
    m_isCode = block.isCode;
    emit propertyChanged(QStringLiteral("IsCode"));
    emit isCodeChanged();
    setField(m_language, block.language, QStringLiteral("Language"), [this] { emit languageChanged(); });
    setField(m_text, block.text, QStringLiteral("Text"), [this] { emit textChanged(); });
}

} // namespace Tarnwick::Desktop
