// Document management of the application object: the list of open documents, their
// creation, opening, adding, closing and saving.

#include <stdexcept>

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include "WaitCursorScope.h"
#include "featuredb/DbPool.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"

namespace orv {

namespace {

const QString kCitiesList = QStringLiteral("Mru.Cities");
// The length limit handed to UpdateMRUList by both NewDocument and OpenDocument, so the two keep
// the same city list under one cap.
constexpr unsigned kCitiesListLength = 5;

} // namespace

int OrvApplication::DocumentCount() const {
    return m_documents.size();
}

const OrvDocument* OrvApplication::DocumentAt(int index) const {
    // Out-of-range indexes yield null rather than reaching at(), which requires a valid index.
    // With 3 documents, 0 to 2 are valid and 3 or -1 gives nullptr.
    if (!isInitialized() || index < 0 || index >= m_documents.size())
        return nullptr;
    return m_documents.at(index);
}

OrvDocument* OrvApplication::DocumentAt(int index) {
    if (!isInitialized() || index < 0 || index >= m_documents.size())
        return nullptr;
    return m_documents.at(index);
}

// Documents are identified by name here, and the first match wins. A result of -1 means either no
// match or an application that is not initialized.
int OrvApplication::IndexOfDocument(const QString& name) const {
    if (!isInitialized())
        return -1;
    for (int i = 0; i < m_documents.size(); ++i)
        if (m_documents.at(i)->Name() == name)
            return i;
    return -1;
}

OrvDocument* OrvApplication::DocumentFactory() {
    return new OrvDocument();
}

OrvView* OrvApplication::ViewFactory() {
    return new OrvView();
}

// While this returns false, ReadyToAddDocument closes nothing and AddDocumentToList accepts a list
// that already has entries.
bool OrvApplication::SingleDocumentOnly() const {
    return false;
}

bool OrvApplication::ReadyToAddDocument() {
    if (!isInitialized())
        return false;
    // In single-document mode the active document must close first. If that close is refused,
    // false is returned and the caller creates nothing.
    if (SingleDocumentOnly()) {
        if (OrvDocument* active = ActiveDocument())
            if (!CloseDocument(active))
                return false;
    }
    return true;
}

// Creates, fills and lists a document, returning null on failure. DocumentNew is emitted only
// after AddDocument succeeds, so its receivers see a document that is already listed and has a
// view.
OrvDocument* OrvApplication::NewDocument(const api::NewCityModelConfig& config,
                                         const QString& dataUri, const QString& credentials) {
    if (!isInitialized() || !ReadyToAddDocument())
        return nullptr;
    OrvDocument* document = DocumentFactory();
    if (!document) {
        qDebug().noquote() << "Error: Unable to create a document instance.";
        return nullptr;
    }
    // The order matters: AddDocument checks the name for duplicates, so it runs only once New has
    // succeeded. DiscardDocument cleans up after either step fails, whether or not the document
    // was listed.
    if (!document->New(config, dataUri, credentials) || !AddDocument(document)) {
        qDebug().noquote() << "Error: Unable to create a new model.";
        DiscardDocument(document);
        return nullptr;
    }
    emit DocumentNew(document);
    UpdateMRUList(kCitiesList, QFileInfo(document->Uri()).absoluteFilePath(), kCitiesListLength,
                  false);
    return document;
}

OrvDocument* OrvApplication::OpenDocument(const QString& cityUri, const QString& credentials) {
    if (!isInitialized() || !ReadyToAddDocument())
        return nullptr;
    OrvDocument* document = DocumentFactory();
    if (!document) {
        qDebug().noquote() << "Error: Unable to create a document instance.";
        return nullptr;
    }
    WaitCursorScope wait;
    // The requested path is what reaches the recent list if opening fails; on success the
    // document's own Uri replaces it.
    QString recentPath = cityUri;
    OrvDocument* result = nullptr;
    if (document->Open(cityUri, credentials) && AddDocument(document)) {
        emit DocumentOpen(document);
        recentPath = document->Uri();
        bool empty = false;
        {
            // The inner block destroys the Layer object before Generate runs on the same city.
            Layer layers(document->City()->Db());
            empty = layers.queryIsEmpty(nullptr);
        }
        if (empty)
            document->City()->Generate(nullptr, false, false);
        result = document;
    } else {
        qDebug().noquote() << "Error: Unable to open a model.";
        DiscardDocument(document);
    }
    // Runs on success and failure alike. The last argument is true only when opening failed,
    // whereas NewDocument always passes false.
    UpdateMRUList(kCitiesList, QFileInfo(recentPath).absoluteFilePath(), kCitiesListLength,
                  result == nullptr);
    return result;
}

void OrvApplication::DiscardDocument(OrvDocument* document) {
    // A document that was listed before its view failed leaves the list first, so that
    // nothing keeps a pointer to it once it is gone.
    const int index = m_documents.indexOf(document);
    // The search is by pointer, not by name. If AddDocument refused a duplicate name, the index is
    // -1 and the earlier document with that name stays listed, with no removal signal sent.
    if (index >= 0) {
        emit DocumentWillBeRemoved(document);
        RemoveDocumentFromList(index);
    }
    document->setDeleteOnClose(false);
    delete document;
}

// A false result can come before or after the document was listed, so the caller still owns it and
// must clean up through DiscardDocument.
bool OrvApplication::AddDocument(OrvDocument* document) {
    if (!document || IndexOfDocument(document->Name()) >= 0)
        return false;
    AddDocumentToList(document);
    emit DocumentAdded(document);
    // A document that already has a view needs no default one.
    if (document->ViewCount() != 0)
        return true;
    OrvView* view = ViewFactory();
    if (!view) {
        qDebug().noquote() << "Error: Unable to create a document view instance.";
        return false;
    }
    OrvMainWindow* window = MainWindow();
    if (window && window->AddDocumentView(document, view)) {
        // The document takes only views whose native window exists.
        view->winId();
        document->AddView(view);
        return true;
    }
    qDebug().noquote() << "Error: Unable to add a document view to the MainWindow.";
    // The view was never handed to the document, so it is deleted here.
    delete view;
    return false;
}

void OrvApplication::AddDocumentToList(OrvDocument* document) {
    if (!isInitialized())
        throw std::runtime_error("OrvApplication not initialized.");
    if (!document)
        return;
    // ReadyToAddDocument normally empties the way beforehand; this check stops callers that reach
    // the list without it.
    if (SingleDocumentOnly() && !m_documents.isEmpty()) {
        qDebug().noquote() << "Unable to add additional document instance in single-document mode.";
        throw std::runtime_error("");
    }
    if (IndexOfDocument(document->Name()) < 0)
        m_documents.append(document);
}

void OrvApplication::RemoveDocumentFromList(int index) {
    if (index >= 0 && index < m_documents.size())
        m_documents.removeAt(index);
}

bool OrvApplication::AllowDocumentClose(OrvDocument* document) {
    return document ? document->AllowClose() : true;
}

bool OrvApplication::CloseDocument(OrvDocument* document) {
    // Null or unlisted documents count as closed, so callers can treat true as "nothing left to
    // close".
    if (!document || IndexOfDocument(document->Name()) < 0)
        return true;
    if (!AllowDocumentClose(document))
        return false;
    emit DocumentWillBeClosed(document);
    RemoveDocument(document);
    // Comes after RemoveDocument, so that connections the document has released by then can be
    // closed as well.
    fdo::DbPool::CloseAllFreeConnections();
    return true;
}

void OrvApplication::RemoveDocument(OrvDocument* document) {
    const int index = m_documents.indexOf(document);
    emit DocumentWillBeRemoved(document);
    // The document leaves the list before anything may delete it.
    RemoveDocumentFromList(index);
    // Read the flag now, because removing the views may delete the document. Afterwards the
    // pointer is used only if the flag was false, and then CloseDocument is called explicitly.
    const bool deletesItself = document->deleteOnClose();
    if (OrvMainWindow* window = MainWindow())
        window->RemoveAllDocumentViews(document, true);
    if (!deletesItself)
        document->CloseDocument();
}

bool OrvApplication::CloseAllDocuments() {
    // Each successful close shortens the list, so the first entry is taken again every time. A
    // refusal stops the loop, and documents closed before it stay closed.
    while (!m_documents.isEmpty()) {
        if (!CloseDocument(m_documents.first()))
            return false;
    }
    OrvMainWindow* window = MainWindow();
    if (window && window->ActiveDocumentView()) {
        qDebug().noquote() << "ERROR: CloseAllDocuments: Active view not NULL.";
        window->SetActiveDocumentView(nullptr);
    }
    return true;
}

void OrvApplication::DeleteDocument(const QString&) {}

// Stops at the first document whose SaveModified returns false; those before it have already been
// processed and later ones are not asked.
bool OrvApplication::SaveAllDocuments() {
    for (OrvDocument* document : m_documents)
        if (!document->SaveModified())
            return false;
    return true;
}

void OrvApplication::SetActiveDocumentView(OrvView* view) {
    if (OrvMainWindow* window = MainWindow())
        window->SetActiveDocumentView(view);
}

void OrvApplication::OnActiveDocumentViewChanged(OrvView* view) {
    // Receivers must accept null, which is sent when no view is active.
    emit DocumentActivated(view ? view->Document() : nullptr);
}

void OrvApplication::AppExit() {
    if (OrvMainWindow* window = MainWindow()) {
        // A zero timeout defers the close until control returns to the event loop, so the calling
        // handler finishes first. With the window as context, the call is dropped if the window is
        // destroyed before then.
        QTimer::singleShot(0, window, &QWidget::close);
        return;
    }
    quit();
}

void OrvApplication::ShowTellyDialog() {
    TellyLogger::ShowDialog(static_cast<QWidget*>(MainWindow()));
}

void OrvApplication::AppAbout() {}

void OrvApplication::AppHelp() {}

// Shows the requested ID in a message box with a Close button, and ignores the answer.
void OrvApplication::DisplayHelp(const QString& id) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = tr("Help").toStdWString();
    box.text = tr("Help requested for ID = '%1'").arg(id).toStdWString();
    box.buttons = UiPrompt::Close;
    box.parent = MainWindow();
    UiPrompt::Ask(box);
}

} // namespace orv
