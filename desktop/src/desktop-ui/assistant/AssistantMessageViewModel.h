#pragma once

#include "desktop-ui/assistant/AssistantImageViewModel.h"
#include "desktop-ui/mvvm/ObjectListModel.h"
#include "desktop-ui/mvvm/RelayCommand.h"
#include "desktop-ui/mvvm/ViewModelBase.h"

#include <assistant/AssistantRecords.h>
#include <core/async/Completion.h>

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <stop_token>
#include <utility>

namespace Tarnwick::Desktop {

// One bubble of the conversation: a question, an answer or an action.
class AssistantMessageViewModel : public ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation.")
    Q_PROPERTY(QVariantList images READ imageObjects CONSTANT)
    Q_PROPERTY(bool hasImages READ hasImages CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(Tarnwick::Desktop::ObjectListModel *blocks READ blocks CONSTANT)
    Q_PROPERTY(QVariant note READ noteValue NOTIFY noteChanged)
    Q_PROPERTY(QVariant result READ resultValue NOTIFY resultChanged)
    Q_PROPERTY(bool isUser READ isUser CONSTANT)
    Q_PROPERTY(bool isPending READ isPending NOTIFY isPendingChanged)
    Q_PROPERTY(QString who READ who CONSTANT)
    Q_PROPERTY(bool isAnswer READ isAnswer CONSTANT)
    Q_PROPERTY(bool isAction READ isAction CONSTANT)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY canCopyChanged)
    Q_PROPERTY(QString arguments READ arguments CONSTANT)
    Q_PROPERTY(QVariant script READ scriptValue CONSTANT)
    Q_PROPERTY(bool canCopyScript READ canCopyScript CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *runCommand READ runCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::RelayCommand *skipCommand READ skipCommand CONSTANT)

public:
    using Decision = std::pair<QString, bool>; // (said, run)

    AssistantMessageViewModel(
        bool isUser, const QString &text, QList<AssistantImageViewModel *> images, QObject *parent = nullptr);
    AssistantMessageViewModel(Assistant::AssistantCall call, const QString &text, QObject *parent = nullptr);

    const QList<AssistantImageViewModel *> &images() const { return m_images; }
    bool hasImages() const { return !m_images.isEmpty(); }
    const std::optional<Assistant::AssistantCall> &call() const { return m_call; }
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    ObjectListModel *blocks() const { return m_blocks; }
    const std::optional<QString> &note() const { return m_note; }
    void setNote(std::optional<QString> note);
    const std::optional<QString> &result() const { return m_result; }
    void setResult(std::optional<QString> result);
    bool isUser() const { return m_isUser; }
    bool isPending() const { return m_isPending; }
    QString who() const;
    bool isAnswer() const { return !m_isUser && !m_call; }
    bool isAction() const { return m_call.has_value(); }
    bool canCopy() const;
    // One line per argument; hidden characters shown by code point ("<U+000A>"), so the user sees
    // exactly what would be typed.
    QString arguments() const;
    std::optional<QString> script() const;
    bool canCopyScript() const { return script().has_value(); }
    RelayCommand *runCommand();
    RelayCommand *skipCommand();

    QCoro::Task<Decision> decisionAsync(std::stop_token stop);
    // Only the first decision counts.
    void decide(bool run, const QString &said);
    Q_INVOKABLE void run() { decide(true, QString()); }
    Q_INVOKABLE void skip() { decide(false, QString()); }

    // Characters that would not show as themselves, judged by code point: every control, format or
    // separator character (line breaks included) as <U+XXXX>.
    static QString visible(const QString &text);

signals:
    void textChanged();
    void noteChanged();
    void resultChanged();
    void isPendingChanged();
    void canCopyChanged();

private:
    void onTextChanged();
    void setPending(bool pending);
    QVariantList imageObjects() const
    {
        QVariantList list;
        for (auto *image : m_images)
            list.append(QVariant::fromValue(static_cast<QObject *>(image)));
        return list;
    }
    QVariant noteValue() const { return m_note ? QVariant(*m_note) : QVariant(); }
    QVariant resultValue() const { return m_result ? QVariant(*m_result) : QVariant(); }
    QVariant scriptValue() const;

    QList<AssistantImageViewModel *> m_images;
    std::optional<Assistant::AssistantCall> m_call;
    bool m_isUser = false;
    QString m_text;
    ObjectListModel *m_blocks;
    std::optional<QString> m_note;
    std::optional<QString> m_result;
    bool m_isPending = false;
    Core::Completion<Decision> m_decision;
    RelayCommand *m_runCommand = nullptr;
    RelayCommand *m_skipCommand = nullptr;
};

} // namespace Tarnwick::Desktop
