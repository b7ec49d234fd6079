#include "Tarnwick.Shell.Desktop/ViewModels/ShellTabList.h"

namespace Tarnwick::Shell::Desktop::ViewModels {

ShellTabList::ShellTabList(QObject *parent)
    : QAbstractListModel(parent)
{
}

ShellTabViewModel *ShellTabList::at(int index) const
{
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

int ShellTabList::indexOf(QObject *item) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_items.at(i) == item)
            return i;
    }
    return -1;
}

void ShellTabList::append(ShellTabViewModel *item)
{
    beginInsertRows({}, count(), count());
    m_items.append(item);
    endInsertRows();
    emit countChanged();
}

void ShellTabList::removeAt(int index)
{
    beginRemoveRows({}, index, index);
    m_items.removeAt(index);
    endRemoveRows();
    emit countChanged();
}

int ShellTabList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ShellTabList::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid() || index.row() >= count())
        return {};
    return QVariant::fromValue(m_items.at(index.row()));
}

QHash<int, QByteArray> ShellTabList::roleNames() const
{
    return {{ItemRole, "item"}};
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
