#include "svframework/OrvView.h"

#include <QCloseEvent>
#include <QDebug>

#include "svframework/OrvDocument.h"

namespace orv {

OrvView::OrvView(QWidget* parent) : VeskView(parent) {}

OrvView::~OrvView() = default;

OrvDocument* OrvView::Document() const {
    return m_document.data();
}

void OrvView::SetDocument(OrvDocument* document) {
    if (m_document && document) {
        qDebug().noquote() << "Error: Document being set on a view that already has a document.";
        return;
    }
    m_document = document;
}

std::shared_ptr<api::HighlightingManager> OrvView::getHighlightingManager() const {
    return nullptr;
}

void OrvView::writeFlythreadState() {}

void OrvView::showModelessProgress() {}

void OrvView::hideModelessProgress() {}

void OrvView::onCityGenerateStarted() {}

void OrvView::onUserCsHasChanged() {}

void OrvView::closeEvent(QCloseEvent* event) {
    if (OrvDocument* document = m_document.data())
        document->RemoveView(this);
    VeskView::closeEvent(event);
}

bool OrvView::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvView::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
