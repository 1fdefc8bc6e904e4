#pragma once

#include <QCoreApplication>
#include <QScriptContext>
#include <QString>
#include <QThread>

namespace velm {
namespace js {

// Engines of imports run on the import's thread but carry "ui" and "app" too; widgets,
// documents and the event loop of the user interface must not be reached from there.
inline bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Throws the script error of a member called off the user-interface thread; false then, so
// that the caller returns its neutral value.
inline bool RequireGuiThread(QScriptContext* context, const QString& member) {
    if (OnGuiThread())
        return true;
    if (context)
        context->throwError(
            QStringLiteral("%1: not available off the user-interface thread").arg(member));
    return false;
}

} // namespace js
} // namespace velm
