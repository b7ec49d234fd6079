#include "ItemList.h"

namespace Tarnwick::Shell::Desktop::ViewModels {

ItemList::ItemList(QObject *parent)
    : QAbstractListModel(parent)
{
}

QObject *ItemList::at(int index) const
{
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

int ItemList::indexOf(QObject *item) const
{
    return item ? int(m_items.indexOf(item)) : -1;
}

void ItemList::reset(QList<QObject *> items)
{
    const int before = count();
    beginResetModel();
    const QList<QObject *> old = std::exchange(m_items, std::move(items));
    for (QObject *item : m_items)
        item->setParent(this);
    endResetModel();
    for (QObject *item : old)
        item->deleteLater();
    if (before != count())
        emit countChanged();
}

int ItemList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ItemList::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid() || index.row() >= count())
        return {};
    return QVariant::fromValue(m_items.at(index.row()));
}

QHash<int, QByteArray> ItemList::roleNames() const
{
    return {{ItemRole, "item"}};
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
