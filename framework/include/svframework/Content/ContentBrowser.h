#pragma once

#include <memory>
#include <string>

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QModelIndexList>
#include <QString>
#include <QWidget>

#include "svframework/Content/ContentModel.h"
#include "svframework/OrvDocument.h"
#include "svframework/SvFrameworkExport.h"

class QAbstractItemView;
class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;

namespace Ui {
class ContentBrowser;
}

namespace orv {

class AddressBar;
class ButtonSlider;
class ContentColumnView;
class ContentListView;
class ContentModelSortFilter;
class ContentTreeView;
class IContentManager;
class QuickSearchWidget;

// Browses and organises the content library: a kind filter and a quick search over one of three
// views (tree, columns with a preview, or one library as icons or a list), with the New, Manage
// and View menus. While bound to the application's documents it shows the read-only legacy
// library whenever a document is active; a caller can show any content model instead, and a
// testing command switches to a writable library of generated content. Lives on the GUI thread.
class SVFRAMEWORK_EXPORT ContentBrowser : public QWidget {
    Q_OBJECT

public:
    enum ContentViewStyle { ListStyle = 0, DetailsStyle = 1, TreeStyle = 2 };

    explicit ContentBrowser(QWidget* parent = nullptr);
    ~ContentBrowser() override;

    ContentModel* contentModel() const;
    // The caller keeps the model; the browser stops following documents.
    void setContentModel(ContentModel* model);
    bool isUsingDocumentContentModel() const;
    void setUsingDocumentContentModel(bool on);
    ContentViewStyle contentViewStyle() const;
    void setContentViewStyle(ContentViewStyle style);
    ContentModel::ContentFilter contentFilter() const;
    // Shows the filter in the combo box; it takes effect at the next activation or pick.
    void setContentFilter(ContentModel::ContentFilter filter);
    void selectItem(const QString& id, QItemSelectionModel::SelectionFlags flags);
    void ensureItemVisible(const QString& id);
    void clearSelection();
    void showEditor(const QModelIndex& index);

public slots:
    void newLibrary();
    void newStyleBarrier();
    void newStyleCoverage();
    void newStyleFacade();
    void newStylePipeConnector();
    void newStylePipeline();
    void newStyleRailway();
    void newStyleStreet();
    void newTexture();
    void newColor();
    void newModel();
    void editCut();
    void editCopy();
    void editPaste();
    void editDelete();
    void editRename();
    void importLibrary();
    void exportLibrary();
    void editProperties();
    void documentActivated(OrvDocument* document);
    void documentWillBeClosed(OrvDocument* document);
    void contentFilterChanged(int index);
    void addressBarChanged(const QModelIndex& index);
    void viewStyleChanged(int value, int id);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void activatedItem(const QModelIndex& index);
    void quickSearchTypeChanged(const QString& type);
    void quickSearch(const QString& text, const QString& type);
    void clickedToParent();
    void clickedNewButton();
    void clickedManageButton();
    void clickedViewButton();
    void updateManageMenu();
    void updateViewMenu();

protected slots:
    void viewLegacyContentManager();
    void viewTestContentManager();

protected:
    QItemSelectionModel* selectionModel() const;
    QAbstractItemView* itemView() const;
    QModelIndex modelToProxy(const QModelIndex& index) const;
    QModelIndex proxyToModel(const QModelIndex& index) const;
    QModelIndexList selectedIndexes() const;
    ContentModel::ContentFilter contentFilterAtIndex(int index) const;
    void activateContentModel(ContentModel* model);
    void setupUi();
    void updateUi();
    void showLibrary(const QModelIndex& index);
    bool hasValidClipboardData();
    QModelIndex indexOfParentForInsert() const;
    bool newContent(int type, std::wstring& id, const QString& name, const QModelIndex& parent);

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Connects (or disconnects) the application's document signals; without an application
    // object there is nothing to follow.
    void bindToApplication(bool on);
    void unbindFromDocuments();
    void followActiveDocument();
    void updateToParentButton();
    // The parts of setupUi: what the form cannot say (the filter's entries with their values,
    // the widgets of our own, the slider in the View menu) and the commands of the menus.
    void setupFilterAndSearch();
    void connectMenus();
    void setupViewMenu();
    void setupViews();

    ContentModel* legacyContentModel = nullptr;
    IContentManager* legacyContentManager = nullptr;
    ContentModel* testContentModel = nullptr;
    IContentManager* testContentManager = nullptr;
    ContentModel* activeContentModel = nullptr;
    ContentModelSortFilter* sortFilter = nullptr;
    QItemSelectionModel* m_selectionModel = nullptr;
    bool usingDocumentContentModel = false;
    OrvDocument* boundDocument = nullptr;
    int listIconSize = 32;
    AddressBar* addressBar = nullptr;
    ButtonSlider* viewSlider = nullptr;
    ContentTreeView* treeView = nullptr;
    ContentColumnView* columnView = nullptr;
    ContentListView* listView = nullptr;
    QuickSearchWidget* quickSearchWidget = nullptr;
    std::unique_ptr<Ui::ContentBrowser> ui;
};

} // namespace orv
