#pragma once

#include "desktop-ui/assistant/AssistantBlocks.h"
#include "desktop-ui/mvvm/ViewModelBase.h"

#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// One prose or code block of a bubble, updated in place while an answer streams in.
class AssistantBlockViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a message.")
    Q_PROPERTY(bool isCode READ isCode NOTIFY isCodeChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit AssistantBlockViewModel(const AssistantBlock &block, QObject *parent = nullptr);

    bool isCode() const { return m_isCode; }
    const QString &language() const { return m_language; }
    const QString &text() const { return m_text; }

    void update(const AssistantBlock &block);

signals:
    void isCodeChanged();
    void languageChanged();
    void textChanged();

private:
    bool m_isCode = false;
    QString m_language;
    QString m_text;
};

} // namespace Tarnwick::Desktop
