#pragma once

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QStringList>

#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global script object "ui", a child of its engine: forms of Qt Designer files, the file
// and folder choosers and four message boxes, parented to the application's main window. The
// choosers and boxes are asked through the prompt service. Every member is for the
// user-interface thread only; elsewhere it throws a script error and shows nothing.
class SVSCRIPT_EXPORT Ui : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit Ui(QObject* parent) : QObject(parent) {}

public slots:
    // The form's widget, or null when the file holds no form.
    virtual QScriptValue LoadForm(const QString& formFileName = QString());
    // The choosers answer empty when cancelled.
    virtual QString GetOpenFileName(const QString& caption = QString(),
                                    const QString& folder = QString(),
                                    const QString& fileFilter = QString());
    virtual QStringList GetOpenFileNames(const QString& caption = QString(),
                                         const QString& folder = QString(),
                                         const QString& fileFilter = QString());
    virtual QString GetSaveFileName(const QString& caption = QString(),
                                    const QString& folder = QString(),
                                    const QString& fileFilter = QString());
    virtual QString GetExistingFolderName(const QString& caption = QString(),
                                          const QString& folder = QString());
    // The boxes answer with the Enums.MessageBoxButton that closed them.
    virtual int Critical(const QString& title = QString(), const QString& text = QString());
    virtual int Information(const QString& title = QString(), const QString& text = QString());
    virtual int Question(const QString& title = QString(), const QString& text = QString());
    virtual int Warning(const QString& title = QString(), const QString& text = QString());
};

} // namespace js
} // namespace velm
