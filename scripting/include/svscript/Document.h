#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "svscript/ObjectWrapper.h"
#include "svscript/SelectionSet.h"
#include "svscript/SvScriptExport.h"

namespace orv {
class OrvDocument;
}

namespace velm {
namespace js {

// A script's view of one document of the application, handed out by "app". Every member reads
// or calls the framework document, so the script sees its current state. The framework owns
// the document and may close it while scripts still hold this object: then the members answer
// empty texts, false and null and do nothing.
class SVSCRIPT_EXPORT Document : public ObjectWrapper<Document, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Uri READ GetUri)
    Q_PROPERTY(QString Name READ GetName)
    Q_PROPERTY(QString Description READ GetDescription)
    Q_PROPERTY(bool Modified READ IsModified)
    Q_PROPERTY(SelectionSet* ActiveSelectionSet READ GetActiveSelectionSet)

public:
    Document() = default;
    explicit Document(orv::OrvDocument* document);

    // Null once the framework has closed the document.
    orv::OrvDocument* GetDocument() const;

    virtual QString GetUri() const;
    virtual QString GetName() const;
    virtual QString GetDescription() const;
    virtual bool IsModified() const;
    // A new selection-set object sharing the document's selection; null when it has none.
    virtual SelectionSet* GetActiveSelectionSet() const;

public slots:
    // These ask the user as the framework document does.
    virtual bool SaveModified();
    virtual bool AllowClose();
    virtual void WillBeClosed();
    virtual bool DeleteSelection();
    virtual void SendToSelection(const QString& remoteAppName);

private:
    QPointer<orv::OrvDocument> m_document;
};

} // namespace js
} // namespace velm
