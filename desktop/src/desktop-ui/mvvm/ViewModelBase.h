#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <type_traits>

namespace Tarnwick::Desktop {

// Base of every view model: announces each property change by name, before and after, beside
// the property's own NOTIFY signal that QML binds to.
class ViewModelBase : public QObject {
    Q_OBJECT

public:
    explicit ViewModelBase(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void propertyChanging(const QString &name);
    void propertyChanged(const QString &name);

protected:
    // Sets the field when the value differs: changing, assignment, changed, then the property's
    // own notify signal. Returns whether it changed.
    template <typename T, typename Notify> bool setField(T &field, T value, const QString &name, Notify notify)
    {
        if (field == value)
            return false;
        emit propertyChanging(name);
        field = std::move(value);
        emit propertyChanged(name);
        notify();
        return true;
    }
};

} // namespace Tarnwick::Desktop
