/*
 * Carries out the content browser's commands: creating libraries, styles, materials and models,
 * clipboard and delete actions, and switching between content sources. The create commands pass
 * through one path: indexOfParentForInsert turns the view style and selection into a target, a
 * unique id is generated beneath it, the active model creates the item, and the new item becomes
 * the selection. Colors and models need a second step, in which the stored content is fetched by
 * id, changed and saved again. The commands share activeContentModel and the selection, either of
 * which may be absent, so they are checked before use. Problems are reported to the user through
 * small message box helpers.
 */
#include "svframework/Content/ContentBrowser.h"

#include <cstdint>
#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QMimeData>
#include <QStandardPaths>
#include <QStringList>

#include "ContentBrowserPrivate.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/StringUtils.h"
#include "svframework/Content/ContentListView.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/OrvApplication.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Utils/CursorOverride.h"
#include "townweave/content/Content.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManager.h"
#include "townweave/content/LegacyAPIWrapper.h"
#include "ui_ContentBrowser.h"

namespace orv {

namespace {

using content_browser::BrowserTr;

// Returns the button the user chose, in the same flag values as buttons, so callers can compare it
// with UiPrompt::Yes and the like.
std::uint32_t ShowBrowserBox(UiPrompt::Icon icon, const QString& title, const QString& text,
                             std::uint32_t buttons, QWidget* parent) {
    UiPrompt::Message box;
    box.icon = icon;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = buttons;
    box.parent = parent;
    return UiPrompt::Ask(box);
}

void ShowBrowserError(const char* text, QWidget* parent) {
    ShowBrowserBox(UiPrompt::Icon::Warning, BrowserTr("Error"), BrowserTr(text), UiPrompt::Ok,
                   parent);
}

} // namespace

// --- Commands ---------------------------------------------------------------------------------

QModelIndex ContentBrowser::indexOfParentForInsert() const {
    // An invalid index stands for the top level of the model, so returning one means "insert at
    // the root", not failure.
    if (!m_selectionModel)
        return QModelIndex();
    // In list style the view shows the children of one folder, its root index, so new items go
    // there whatever is selected.
    if (contentViewStyle() == ListStyle)
        return listView->rootIndex();
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return QModelIndex();
    if (selected.size() == 1) {
        const QModelIndex& item = selected.front();
        // A selected library receives the new item inside it; any other selected item gets the new
        // one as a sibling.
        return item.data(ContentModel::IsLibraryRole).toBool() ? item : item.parent();
    }
    // Several selected items count only through their parent, even when they are libraries. Two
    // items that are both in library A give A, while one in A and one in B fall back to the root.
    const QModelIndex parent = selected.front().parent();
    for (const QModelIndex& index : selected) {
        if (index.parent() != parent)
            return QModelIndex();
    }
    return parent;
}

// Creates an item of the given type under parent and selects it. An empty name means the type's
// own text is used. The id argument is written only on success, so callers must check the result
// before reading it.
bool ContentBrowser::newContent(int type, std::wstring& id, const QString& name,
                                const QModelIndex& parent) {
    if (!activeContentModel)
        return false;
    const QString parentId = activeContentModel->data(parent, ContentModel::IdRole).toString();
    QString wanted = ContentModel::contentTypeAsString(type);
    // Ids carry underscores in place of spaces, so a type text of "A B" asks for the id "A_B". The
    // display name below keeps its spaces.
    wanted.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString newId;
    if (!activeContentModel->generateUniqueId(ContentModel::UniqueContentId, parentId, wanted,
                                              newId)) {
        ShowBrowserError("Unable to generate a unique Id for the new content.", this);
        return false;
    }
    QString contentName = name.isEmpty() ? ContentModel::contentTypeAsString(type) : name;
    // Unlike a missing id, a failed name is reported but does not stop the creation, which goes on
    // with contentName as it stands after the call.
    if (!activeContentModel->generateUniqueName(parentId, QString(), contentName))
        ShowBrowserError("Unable to generate a unique name for the new content.", this);
    const std::shared_ptr<Content> content = ContentModel::contentFactory(type, newId, contentName);
    // The factory result is tested first, so a type it cannot build never reaches the dereference
    // in createContent.
    if (!content || !activeContentModel->createContent(*content).isValid()) {
        ShowBrowserError("Unable to create the new content.", this);
        return false;
    }
    ensureItemVisible(newId);
    // Replacing the selection also moves the next insertion point, since indexOfParentForInsert
    // reads it outside list style.
    selectItem(newId, QItemSelectionModel::ClearAndSelect);
    id = newId.toStdWString();
    return true;
}

void ContentBrowser::newLibrary() {
    if (!activeContentModel)
        return;
    const QModelIndex parent = indexOfParentForInsert();
    const QString parentId = activeContentModel->data(parent, ContentModel::IdRole).toString();
    QString wanted = BrowserTr("Library");
    QString id;
    if (!activeContentModel->generateUniqueId(ContentModel::UniqueLibraryId, parentId, wanted,
                                              id)) {
        ShowBrowserError("Unable to generate a unique name for the new library.", this);
        return;
    }
    // createLibrary receives no parent index. The place in the tree has to come from the id, which
    // is why parentId goes into generateUniqueId above.
    if (!activeContentModel->createLibrary(id).isValid()) {
        ShowBrowserError("The new library could not be created.", this);
        return;
    }
    ensureItemVisible(id);
    selectItem(id, QItemSelectionModel::ClearAndSelect);
}

void ContentBrowser::newStyleBarrier() {
    std::wstring id;
    // The empty name makes newContent name the item after its type. The returned id is not needed
    // here, because nothing is edited afterwards.
    newContent(Content::BarrierType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleCoverage() {
    std::wstring id;
    newContent(Content::CoverageType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleFacade() {
    std::wstring id;
    newContent(Content::FacadeType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStylePipeConnector() {
    std::wstring id;
    newContent(Content::PipeConnectorType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStylePipeline() {
    std::wstring id;
    newContent(Content::PipelineType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleRailway() {
    std::wstring id;
    newContent(Content::RailwayType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleStreet() {
    std::wstring id;
    newContent(Content::RoadType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newTexture() {
    std::wstring id;
    // Textures and colors share MaterialType, so an explicit name is passed to tell them apart.
    // The id is still built from the type text.
    newContent(Content::MaterialType, id, BrowserTr("Texture"), indexOfParentForInsert());
}

void ContentBrowser::newColor() {
    UiPrompt::Color request;
    request.title = BrowserTr("Select A Color").toStdWString();
    request.initial = 0xFFFFFFFFu;
    request.alpha = true;
    request.parent = this;
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    // Cancelling leaves before anything has been created, so no material without a chosen color is
    // added.
    if (!answer.accepted)
        return;
    Color4B color;
    // fromRgba keeps the alpha byte, which the plain QColor constructor for a QRgb would drop. An
    // answer of 0x80FF0000 therefore stays a half-transparent red.
    ColorConversion::QColor2Color4B(QColor::fromRgba(answer.argb), color);
    const std::wstring text = StringUtils::Color2String(color);
    std::wstring id;
    if (!newContent(Content::MaterialType, id, BrowserTr("Color"), indexOfParentForInsert()))
        return;
    IContentManager* manager = activeContentModel ? activeContentModel->contentManager() : nullptr;
    if (!manager)
        return;
    // The pointer from modifyContent is owned here and freed on return. Edits to it are handed
    // back through saveContent.
    std::unique_ptr<Content> copy(manager->modifyContent(id));
    // dynamic_cast yields null both for a null pointer and for content of another type, so this
    // one test covers both cases.
    if (auto* material = dynamic_cast<Material*>(copy.get())) {
        material->colorOrTexture = text;
        manager->saveContent(*material);
    }
}

void ContentBrowser::newModel() {
    // Checked before the file dialog opens, so the user is not asked for a file that could not be
    // used.
    if (!activeContentModel || !activeContentModel->contentManager())
        return;
    OrvApplication* application = OrvApplication::Instance();
    const QString folder = application ? application->GetUserDataPath() : QString();
    const std::wstring path =
        UiPrompt::OpenFileName(BrowserTr("Add Model Content").toStdWString(), folder.toStdWString(),
                               BrowserTr("Model Files (*.sff)").toStdWString(), this);
    if (path.empty())
        return;
    std::wstring id;
    if (!newContent(Content::InstancedModelType, id, QString(), indexOfParentForInsert()))
        return;
    // No null check is needed on the model here, because newContent returns true only when
    // activeContentModel is set.
    IContentManager* manager = activeContentModel->contentManager();
    std::unique_ptr<Content> copy(manager->modifyContent(id));
    if (auto* model = dynamic_cast<InstancedModelContent*>(copy.get())) {
        // Only the chosen path is recorded; this function does not copy the model file.
        model->modelFile = path;
        manager->saveContent(*model);
    }
}

void ContentBrowser::editCut() {
    ORV_LOG_DEBUG(L"editCut");
    ShowBrowserBox(UiPrompt::Icon::Information, BrowserTr("Edit Cut"),
                   BrowserTr("This operation is not supported at the moment."), UiPrompt::Close,
                   this);
}

void ContentBrowser::editCopy() {
    if (!activeContentModel || !m_selectionModel || !m_selectionModel->hasSelection())
        return;
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    // The clipboard takes ownership of the mime data, so it must not be deleted here. When the
    // model returns null, the clipboard keeps its earlier content.
    if (QMimeData* data = activeContentModel->mimeData(indexes))
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// Tests only that the content id format is present; the payload itself is left for dropMimeData to
// interpret.
bool ContentBrowser::hasValidClipboardData() {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(QLatin1String(ContentModel::kContentIdMimeType));
}

void ContentBrowser::editPaste() {
    if (!hasValidClipboardData() || !activeContentModel || activeContentModel->isReadOnly())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Row and column of -1 are Qt's way of saying "drop on the parent itself" rather than at a
    // given position among its children.
    if (!activeContentModel->dropMimeData(data, Qt::CopyAction, -1, -1, indexOfParentForInsert()))
        ORV_LOG_ERROR(L"ContentBrowser::editPaste : Failed to paste items.");
}

void ContentBrowser::editDelete() {
    if (!m_selectionModel || !activeContentModel || activeContentModel->isReadOnly())
        return;
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    // Anything other than an explicit Yes leaves the content untouched.
    if (ShowBrowserBox(UiPrompt::Icon::Question, BrowserTr("Deleting Content"),
                       BrowserTr("Delete the selected content?"), UiPrompt::Yes | UiPrompt::No,
                       this) != UiPrompt::Yes)
        return;
    // Ids are gathered before the first removal because a QModelIndex is not persistent: removing
    // one item can invalidate the indexes of the rest.
    QStringList ids;
    for (const QModelIndex& index : indexes) {
        if (index.isValid())
            ids.append(index.data(ContentModel::IdRole).toString());
    }
    for (const QString& id : ids)
        activeContentModel->remove(id);
}

void ContentBrowser::editRename() {
    if (!m_selectionModel || !m_selectionModel->hasSelection())
        return;
    const QModelIndexList indexes = selectedIndexes();
    QAbstractItemView* view = itemView();
    // The view works on proxy indexes while the selection is held here as model indexes, so the
    // index must be mapped before editing starts.
    if (indexes.size() == 1 && view)
        view->edit(modelToProxy(indexes.front()));
}

void ContentBrowser::editProperties() {
    if (!m_selectionModel || !m_selectionModel->hasSelection())
        return;
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.size() == 1)
        showEditor(indexes.front());
}

void ContentBrowser::showEditor(const QModelIndex& index) {
    if (!index.isValid() || !activeContentModel)
        return;
    ShowBrowserBox(UiPrompt::Icon::Information, QStringLiteral("Edit Content"),
                   QStringLiteral("Placeholder for content editor.\nId = %1")
                       .arg(index.data(ContentModel::IdRole).toString()),
                   UiPrompt::Ok, this);
}

void ContentBrowser::importLibrary() {
    ORV_LOG_DEBUG(L"importLibrary");
}

void ContentBrowser::exportLibrary() {
    ORV_LOG_DEBUG(L"exportLibrary");
}

void ContentBrowser::viewLegacyContentManager() {
    // Does nothing but log when documents are already being followed. Otherwise the current model
    // is detached first, and boundDocument is cleared before followActiveDocument runs, so that
    // call starts with no earlier document recorded.
    if (!usingDocumentContentModel) {
        activateContentModel(nullptr);
        bindToApplication(true);
        usingDocumentContentModel = true;
        boundDocument = nullptr;
        followActiveDocument();
    }
    ORV_LOG_INFO(L"Set ContentManager = LegacyAPIWrapper (read-only)");
}

void ContentBrowser::viewTestContentManager() {
    // The user's own data folder: a fixed shared folder would mix users and could be planted.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                           QStringLiteral("/contentbrowsertest");
    QDir().mkpath(folder);
    // The manager, its sample content and the model are built on the first call only; later calls
    // reuse them.
    if (!testContentManager) {
        auto* manager = new ContentManager(QDir(folder).absolutePath().toStdWString());
        testContentManager = manager;
        WaitCursor wait;
        // Numbers are turned into strings because the multi-argument arg takes strings only. In
        // arg(first, j) a plain int would be read as a field width instead of a second value.
        const auto number = [](int n) { return QString::number(n); };
        const auto style = [manager](int type, const QString& id, const QString& name) {
            if (type == Content::BarrierType)
                manager->saveContent(BarrierStyle(id.toStdWString(), name.toStdWString()));
            else
                manager->saveContent(CoverageStyle(id.toStdWString(), name.toStdWString()));
        };
        // Builds three levels of libraries, 3 + 6 + 12 = 21, with a barrier and a coverage at the
        // root per i and in each library of the first two levels per child, 42 styles in all.
        // Colons separate the levels of an id: i=1, j=0, k=1 gives
        // "Library-1:Library-1-0:Library-1-0-1".
        for (int i = 0; i < 3; ++i) {
            const QString first = QStringLiteral("Library-%1").arg(i);
            manager->createLibrary(first.toStdWString());
            style(Content::BarrierType, QStringLiteral("Barrier-%1").arg(i),
                  QStringLiteral("Barrier %1").arg(i));
            style(Content::CoverageType, QStringLiteral("Coverage-%1").arg(i),
                  QStringLiteral("Coverage %1").arg(i));
            for (int j = 0; j < 2; ++j) {
                const QString second =
                    QStringLiteral("%1:Library-%2-%3").arg(first, number(i), number(j));
                manager->createLibrary(second.toStdWString());
                style(Content::BarrierType, QStringLiteral("%1:Barrier-%2").arg(first, number(j)),
                      QStringLiteral("Barrier %1").arg(j));
                style(Content::CoverageType, QStringLiteral("%1:Coverage-%2").arg(first, number(j)),
                      QStringLiteral("Coverage %1").arg(j));
                for (int k = 0; k < 2; ++k) {
                    manager->createLibrary(QStringLiteral("%1:Library-%2-%3-%4")
                                               .arg(second, number(i), number(j), number(k))
                                               .toStdWString());
                    style(Content::BarrierType,
                          QStringLiteral("%1:Barrier-%2").arg(second, number(k)),
                          QStringLiteral("Barrier %1").arg(k));
                    style(Content::CoverageType,
                          QStringLiteral("%1:Coverage-%2").arg(second, number(k)),
                          QStringLiteral("Coverage %1").arg(k));
                }
            }
        }
        testContentModel = new ContentModel(testContentManager, nullptr);
    }
    // Choosing the test source again while it is active changes nothing. When documents are being
    // followed, their model is deactivated and the document binding dropped before the test model
    // is activated.
    if (testContentModel != activeContentModel) {
        if (usingDocumentContentModel) {
            activateContentModel(nullptr);
            unbindFromDocuments();
        }
        activateContentModel(testContentModel);
    }
    ORV_LOG_INFO(L"Set ContentManager = Test (read-write)");
}

} // namespace orv
