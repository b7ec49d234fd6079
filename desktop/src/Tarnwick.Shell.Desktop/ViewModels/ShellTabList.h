#pragma once

#include "Tarnwick.Shell.Desktop/ViewModels/ShellTabViewModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Shell::Desktop::ViewModels {

// The open tabs in the order they were opened, as a list the window's tab strip follows item by
// item (so a terminal on show is not rebuilt when another tab comes or goes).
class ShellTabList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the main view model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit ShellTabList(QObject *parent = nullptr);

    int count() const { return static_cast<int>(m_items.size()); }
    const QList<ShellTabViewModel *> &items() const { return m_items; }
    Q_INVOKABLE Tarnwick::Shell::Desktop::ViewModels::ShellTabViewModel *at(int index) const;
    Q_INVOKABLE int indexOf(QObject *item) const;

    void append(ShellTabViewModel *item);
    void removeAt(int index);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<ShellTabViewModel *> m_items;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
