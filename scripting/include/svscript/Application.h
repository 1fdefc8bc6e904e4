#pragma once

#include <QObject>
#include <QPointer>
#include <QScriptEngine>

#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace orv {
class OrvDocument;
}

namespace velm {
namespace js {

// The global script object "app": the script's door into the running application. It follows
// the framework's active document and relays that document's selection and feature signals,
// so that a script connects to them once whichever document is active.
class SVSCRIPT_EXPORT Application : public ObjectWrapper<Application, QObject> {
    Q_OBJECT

public:
    // Throws std::runtime_error "Failed to open the application instance" when the framework
    // has no application object.
    explicit Application(QScriptEngine* engine);

signals:
    void SelectionWillChange(int classID);
    void SelectionChanged(int classID);
    void SelectableClassIDsHaveChanged();
    void FeaturesChanged(int classID);
    void FeatureChanged(int classID, Int64 featID);

private slots:
    void OnDocumentActivated(orv::OrvDocument* document);
    void OnFeatureChanged(int classID, qint64 featID);

private:
    QPointer<orv::OrvDocument> m_relayed;
};

} // namespace js
} // namespace velm
