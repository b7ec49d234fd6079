#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// An observable list of view models that views follow item by item (role "item"); the list owns
// nothing: the view model that fills it decides each item's lifetime.
class ObjectListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by a view model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit ObjectListModel(QObject *parent = nullptr);

    int count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<QObject *> &items() const { return m_items; }
    Q_INVOKABLE QObject *at(int index) const;
    Q_INVOKABLE int indexOf(QObject *item) const;
    template <typename T> T *itemAt(int index) const { return qobject_cast<T *>(at(index)); }

    void append(QObject *item);
    void removeAt(int index);
    // False when the item is not listed.
    bool remove(QObject *item);
    void clear();
    // Replaces every item at once and hands back the ones it held.
    QList<QObject *> reset(QList<QObject *> items);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    // After every addition or removal.
    void collectionChanged();

private:
    QList<QObject *> m_items;
};

} // namespace Tarnwick::Desktop
