#include "svscript/Application.h"

#include <stdexcept>

#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"

namespace velm {
namespace js {

Application::Application(QScriptEngine* engine) {
    setEngine(engine);
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    // No script runs while an engine is being made: the failure goes to the engine's maker.
    if (!app)
        throw std::runtime_error("Failed to open the application instance");
    connect(app, &orv::OrvApplication::DocumentActivated, this, &Application::OnDocumentActivated);
    OnDocumentActivated(app->ActiveDocument());
}

void Application::OnDocumentActivated(orv::OrvDocument* document) {
    if (m_relayed)
        disconnect(m_relayed, nullptr, this, nullptr);
    m_relayed = document;
    if (!document)
        return;
    connect(document, &orv::OrvDocument::SelectionWillChange, this,
            &Application::SelectionWillChange, Qt::DirectConnection);
    connect(document, &orv::OrvDocument::SelectionChanged, this, &Application::SelectionChanged,
            Qt::DirectConnection);
    connect(document, &orv::OrvDocument::SelectableClassIDsHaveChanged, this,
            &Application::SelectableClassIDsHaveChanged, Qt::DirectConnection);
    connect(document, &orv::OrvDocument::FeaturesChanged, this, &Application::FeaturesChanged,
            Qt::DirectConnection);
    connect(document, &orv::OrvDocument::FeatureChanged, this, &Application::OnFeatureChanged,
            Qt::DirectConnection);
}

void Application::OnFeatureChanged(int classID, qint64 featID) {
    emit FeatureChanged(classID, Int64(featID));
}

} // namespace js
} // namespace velm
