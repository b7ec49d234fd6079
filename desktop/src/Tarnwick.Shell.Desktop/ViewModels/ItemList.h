#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Shell::Desktop::ViewModels {

// A list of item view models that a list view follows; it owns its items. A refill replaces
// every item, and the old ones go once the views have let go of them.
class ItemList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the main view model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit ItemList(QObject *parent = nullptr);

    int count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<QObject *> &items() const { return m_items; }
    Q_INVOKABLE QObject *at(int index) const;
    Q_INVOKABLE int indexOf(QObject *item) const;
    template <typename T> T *itemAt(int index) const { return qobject_cast<T *>(at(index)); }

    void reset(QList<QObject *> items);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QObject *> m_items;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
