#include "desktop-ui/mvvm/ObjectListModel.h"

#include <utility>

namespace Tarnwick::Desktop {

ObjectListModel::ObjectListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QObject *ObjectListModel::at(int index) const
{
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

int ObjectListModel::indexOf(QObject *item) const
{
    return static_cast<int>(m_items.indexOf(item));
}

void ObjectListModel::append(QObject *item)
{
    beginInsertRows({}, count(), count());
    m_items.append(item);
    endInsertRows();
    emit countChanged();
    emit collectionChanged();
}

void ObjectListModel::removeAt(int index)
{
    beginRemoveRows({}, index, index);
    m_items.removeAt(index);
    endRemoveRows();
    emit countChanged();
    emit collectionChanged();
}

bool ObjectListModel::remove(QObject *item)
{
    const int index = indexOf(item);
    if (index < 0)
        return false;
    removeAt(index);
    return true;
}

void ObjectListModel::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
    emit countChanged();
    emit collectionChanged();
}

QList<QObject *> ObjectListModel::reset(QList<QObject *> items)
{
    const int before = count();
    beginResetModel();
    QList<QObject *> old = std::exchange(m_items, std::move(items));
    endResetModel();
    if (before != count())
        emit countChanged();
    emit collectionChanged();
    return old;
}

int ObjectListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid() || index.row() >= count())
        return {};
    return QVariant::fromValue(m_items.at(index.row()));
}

QHash<int, QByteArray> ObjectListModel::roleNames() const
{
    return {{ItemRole, "item"}};
}

} // namespace Tarnwick::Desktop
