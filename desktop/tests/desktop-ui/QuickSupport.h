#pragma once

#include "support/Contrast.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

namespace Tarnwick::Test {

// Windows in tests render with the software backend so their pixels can be grabbed offscreen.
void prepareQuick();

// Builds a window from inline QML (the module importable as Tarnwick.Desktop).
QQuickWindow *makeWindow(QQmlEngine &engine, const QByteArray &qml);

// The shown top-level window with this title, or null.
QQuickWindow *findWindow(const QString &title);

QQuickItem *findItem(QQuickWindow *window, const QString &objectName);

// Clicks a button through its own signal, without moving a pointer; fails the test when there is none.
void clickButton(QQuickItem *button);

// Asks for the keyboard focus and processes events until the window is shown and has it; false when
// it never came.
bool activate(QQuickWindow *window);

// How plainly an item changed between two pictures of its window: the strongest contrast between
// the same pixel then and now, over the item and 3 pixels around it.
double changeAround(const QImage &before, const QImage &after, QQuickItem *item);

// Catches what the desktop's launcher is asked to open (through QDesktopServices::setUrlHandler), so that no
// mail program or file browser starts.
class Launcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace Tarnwick::Test
