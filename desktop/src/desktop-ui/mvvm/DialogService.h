#pragma once

#include "desktop-ui/mvvm/IDialogService.h"

#include <QPointer>
#include <QQmlEngine>
#include <QWindow>
#include <functional>
#include <memory>

namespace Tarnwick::Desktop {

// Asks through a ConfirmWindow over the window the owner provider names; with no owner it
// answers no without showing anything.
class DialogService : public IDialogService {
public:
    using OwnerProvider = std::function<QWindow *()>;

    // The window is built in the owner's QML engine, else in the given one, else in one of its own.
    explicit DialogService(OwnerProvider ownerProvider, QQmlEngine *engine = nullptr);
    ~DialogService() override;

    QCoro::Task<bool> confirmAsync(QString question, QString detail) override;

    // Loads a window of the module (file under qrc:/Tarnwick/Desktop/) with initial properties,
    // owned by the caller; throws Core::Error when it cannot be built.
    static QWindow *createWindow(QQmlEngine &engine, const QString &file, const QVariantMap &properties);
    // The same for a window of any module, by its address.
    static QWindow *createWindow(QQmlEngine &engine, const QUrl &address, const QVariantMap &properties);
    // Makes an engine able to import Tarnwick.Desktop from the resources.
    static void prepareEngine(QQmlEngine &engine);

private:
    QQmlEngine &engineFor(QWindow *owner);

    OwnerProvider m_ownerProvider;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlEngine> m_ownEngine;
};

} // namespace Tarnwick::Desktop
