#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <QWindow>
class QQmlEngine;
class QJSEngine;

namespace Tarnwick::Desktop {

// Where a window's status notes and its status bar meet: one per top-level window, made on first
// use and gone with the window.
class StatusHub : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per window, from StatusHubs.of.")
    Q_PROPERTY(QVariant message READ messageValue NOTIFY changed)
    Q_PROPERTY(bool hasBar READ hasBar NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(QVariant doing READ doingValue NOTIFY changed)

public:
    // One entry of the busy list; nothing in this program adds any.
    struct BusyNote {
        std::optional<QString> text;
    };

    static StatusHub *of(QWindow *window);

    const std::optional<QString> &message() const { return m_message; }
    QObject *owner() const { return m_owner; }
    bool hasBar() const { return m_hasBar; }
    QList<BusyNote> &busy() { return m_busy; }
    bool isBusy() const { return !m_busy.isEmpty(); }
    // The last busy entry's non-blank text, or nothing.
    std::optional<QString> doing() const;

    // A non-blank text becomes the message with the note as its owner; a blank one clears the
    // message only when that note owns it.
    Q_INVOKABLE void say(QObject *note, const QVariant &text);
    Q_INVOKABLE void attachBar();
    Q_INVOKABLE void raise() { emit changed(); }

signals:
    void changed();

private:
    explicit StatusHub(QObject *parent)
        : QObject(parent)
    {
    }
    QVariant messageValue() const { return m_message ? QVariant(*m_message) : QVariant(); }
    QVariant doingValue() const;

    std::optional<QString> m_message;
    QPointer<QObject> m_owner;
    bool m_hasBar = false;
    QList<BusyNote> m_busy;
};

// QML's way to a window's hub.
class StatusHubs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static StatusHubs *create(QQmlEngine *, QJSEngine *) { return new StatusHubs(); }
    Q_INVOKABLE Tarnwick::Desktop::StatusHub *of(QWindow *window) const { return StatusHub::of(window); }

private:
    StatusHubs() = default;
};

} // namespace Tarnwick::Desktop
