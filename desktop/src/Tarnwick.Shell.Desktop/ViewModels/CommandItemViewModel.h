#pragma once

#include <desktop-ui/mvvm/ViewModelBase.h>
#include <shell/commands/SavedCommand.h>

#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace Tarnwick::Shell::Desktop::ViewModels {

// One row of the saved-command list.
class CommandItemViewModel : public Tarnwick::Desktop::ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main view model.")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QVariant detail READ detailValue CONSTANT)
    Q_PROPERTY(bool hasDetail READ hasDetail CONSTANT)
    Q_PROPERTY(QString commandText READ commandText CONSTANT)

public:
    explicit CommandItemViewModel(Shell::SavedCommand command, QObject *parent = nullptr);

    const Shell::SavedCommand &command() const { return m_command; }
    QString label() const { return m_command.label(); }
    // The command text when the command has a name; none when the label already is the text.
    std::optional<QString> detail() const;
    bool hasDetail() const { return detail().has_value(); }
    QString commandText() const { return m_command.command; }

private:
    QVariant detailValue() const { return hasDetail() ? QVariant(*detail()) : QVariant(); }

    Shell::SavedCommand m_command;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
