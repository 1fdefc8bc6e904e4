/*
 * Wraps an application document for scripts and forwards queries and commands to it. m_document is
 * tested before each forwarded call: without a document, queries return empty values or false and
 * commands do nothing. A false from SaveModified, AllowClose or DeleteSelection can therefore also
 * mean that there is no document.
 */
#include "svscript/Document.h"

#include <memory>
#include <string>

#include "svframework/OrvDocument.h"
#include "svframework/Tools/SelectionSet.h"
#include "svscript/SelectionSet.h"

namespace velm {
namespace js {

Document::Document(orv::OrvDocument* document) : m_document(document) {}

orv::OrvDocument* Document::GetDocument() const {
    return m_document.data();
}

QString Document::GetUri() const {
    return m_document ? m_document->Uri() : QString();
}

QString Document::GetName() const {
    return m_document ? m_document->Name() : QString();
}

QString Document::GetDescription() const {
    return m_document ? m_document->Description() : QString();
}

bool Document::IsModified() const {
    return m_document && m_document->IsModified();
}

SelectionSet* Document::GetActiveSelectionSet() const {
    if (!m_document)
        return nullptr;
    // Three types share this name: the framework's selection holds the api one, which the script
    // class wraps. Either native level may be null, giving null. Each successful call returns a
    // new wrapper around the shared api set.
    const std::shared_ptr<orv::SelectionSet> selection = m_document->GetSelectionSet();
    if (!selection)
        return nullptr;
    const std::shared_ptr<orv::api::SelectionSet> shared = selection->GetSelectionSet();
    return shared ? new SelectionSet(shared) : nullptr;
}

bool Document::SaveModified() {
    return m_document && m_document->SaveModified();
}

bool Document::AllowClose() {
    return m_document && m_document->AllowClose();
}

void Document::WillBeClosed() {
    if (m_document)
        m_document->WillBeClosed();
}

bool Document::DeleteSelection() {
    return m_document && m_document->DeleteSelection();
}

void Document::SendToSelection(const QString& remoteAppName) {
    if (m_document)
        m_document->SendToSelection(remoteAppName);
}

} // namespace js
} // namespace velm
