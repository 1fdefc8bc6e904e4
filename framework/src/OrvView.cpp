#include "svframework/OrvView.h"

#include <QDebug>

#include "svframework/OrvDocument.h"

namespace orv {

OrvView::OrvView(QWidget* parent) : QWidget(parent) {}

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

bool OrvView::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvView::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
