// The content browser's three views and their delegate over content-library folders made by the
// tests: which models they take, when they take drops, the library-name editor, the favourite
// star, the column view's preview, and a drag from one view onto a library of another. Each
// test runs in a process of its own (fwtest::RunIsolated).

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QColumnView>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <QValidator>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "svframework/Content/ContentColumnView.h"
#include "svframework/Content/ContentItemDelegate.h"
#include "svframework/Content/ContentListView.h"
#include "svframework/Content/ContentModel.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Content/ContentTreeView.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/LegacyAPIWrapper.h"

namespace content_views_test {

using orv::Content;
using orv::ContentManager;
using orv::ContentModel;

// A writable content library: library A (holding the Barrier "Wall" and library A:Inner) and
// library B (holding the favourite Coverage "Grass"), each test's own folder.
struct Library {
    // The application object is made before the manager and the model. A is created before
    // A:Inner, which lies inside it.
    Library() {
        fwtest::App();
        manager = std::make_unique<ContentManager>(dir.wpath() + L"/lib");
        EXPECT_TRUE(manager->createLibrary(L"A"));
        EXPECT_TRUE(manager->createLibrary(L"A:Inner"));
        EXPECT_TRUE(manager->createLibrary(L"B"));
        EXPECT_TRUE(manager->saveContent(orv::BarrierStyle(L"A:Wall", L"Wall")));
        orv::CoverageStyle grass(L"B:Grass", L"Grass");
        // The value is empty because it is the key's presence that makes a content a favourite;
        // the tests below check it by counting the key.
        grass.properties[L"favorite"] = L"";
        EXPECT_TRUE(manager->saveContent(grass));
        model = std::make_unique<ContentModel>(manager.get());
    }
    std::set<std::wstring> contents(const std::wstring& library) {
        orv::IContentManager::IdSet ids;
        manager->enumerateContent(ids, library, false);
        return ids;
    }
    // Members are destroyed in reverse order: first the model, which holds a bare pointer to the
    // manager, then the manager, and last the directory with its files.
    svtest::TempDir dir{"content-views"};
    std::unique_ptr<ContentManager> manager;
    std::unique_ptr<ContentModel> model;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// One kind of view for the tests that run over all three. The function make returns a new view
// without a parent, which the caller has to own.
struct ViewCase {
    const char* name;
    std::function<QAbstractItemView*()> make;
    const char* refusal;
};

// The refusal texts are compared with the whole error log, so they have to match the logged
// messages letter for letter.
std::vector<ViewCase> Views() {
    return {
        {"tree", [] { return new orv::ContentTreeView; },
         "ContentTreeView::setModel : Invalid model specified.  Not a ContentModel."},
        {"column", [] { return new orv::ContentColumnView; },
         "ContentColumnView::setModel : Invalid model specified.  Not a ContentModel."},
        {"list", [] { return new orv::ContentListView; },
         "ContentListView::setModel : Invalid model speciified.  Not a ContentModel."},
    };
}

TEST(ContentViews, TakeOnlyContentModelsAndDropsOnlyOnWritableOnes) {
    // A single view goes through a series of models, so each step also checks that the settings
    // left by the one before are replaced: read-only, a foreign model, a proxy, the writable model
    // itself, and none.
    fwtest::RunIsolated([] {
        Library lib;
        orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
        ContentModel readOnly(&legacy);
        orv::ContentModelSortFilter proxy;
        proxy.setSourceModel(lib.model.get());
        QStandardItemModel plain;
        for (const ViewCase& c : Views()) {
            SCOPED_TRACE(c.name);
            // The view is destroyed at the end of each round, before the models, which are
            // declared outside the loop.
            std::unique_ptr<QAbstractItemView> view(c.make());
            EXPECT_FALSE(view->acceptDrops());

            view->setModel(&readOnly);
            EXPECT_EQ(view->model(), &readOnly);
            EXPECT_FALSE(view->acceptDrops());
            EXPECT_FALSE(view->showDropIndicator());
            {
                svtest::LogCapture log;
                // A refused model leaves the former one in place and logs exactly one error.
                view->setModel(&plain);
                EXPECT_EQ(log.errors(), std::vector<std::string>{c.refusal});
                EXPECT_EQ(view->model(), &readOnly);
            }
            // A sort-filter proxy is not a ContentModel itself but is accepted when it stands over
            // one, and the writable library behind it decides about drops.
            view->setModel(&proxy);
            EXPECT_EQ(view->model(), &proxy);
            EXPECT_TRUE(view->acceptDrops());
            EXPECT_TRUE(view->showDropIndicator());
            view->setModel(lib.model.get());
            EXPECT_EQ(view->model(), lib.model.get());
            EXPECT_TRUE(view->acceptDrops());
            // Null is a valid way to detach the model. Drops have to be switched off again, since
            // the view took them a moment ago.
            view->setModel(nullptr);
            EXPECT_EQ(view->model(), nullptr);
            EXPECT_FALSE(view->acceptDrops());
            EXPECT_FALSE(view->showDropIndicator());
        }
    });
}

TEST(ContentViews, CommonSettingsAndListStart) {
    // These settings come from the constructors, so no model is set.
    fwtest::RunIsolated([] {
        fwtest::App();
        for (const ViewCase& c : Views()) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<QAbstractItemView> view(c.make());
            EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
            EXPECT_TRUE(view->dragEnabled());
            EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
            EXPECT_EQ(view->editTriggers(),
                      QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
            EXPECT_NE(qobject_cast<orv::ContentItemDelegate*>(view->itemDelegate()), nullptr);
        }
        orv::ContentListView list;
        EXPECT_EQ(list.viewMode(), QListView::IconMode);
        EXPECT_EQ(list.iconSize(), QSize(32, 32));
        EXPECT_EQ(list.gridSize(), QSize(64, 64));
        EXPECT_EQ(list.resizeMode(), QListView::Adjust);
    });
}

TEST(ContentViews, TreeColumnsFitTheirContentsAndTheNameColumnIs200Wide) {
    fwtest::RunIsolated([] {
        Library lib;
        orv::ContentTreeView tree;
        tree.setModel(lib.model.get());
        // The name column has a fixed start width, while column 2 is sized by its contents and so
        // can only be checked to be visible.
        EXPECT_EQ(tree.columnWidth(0), 200);
        EXPECT_GT(tree.columnWidth(2), 0);
    });
}

// A press beside every item clears the selection; one on an item does not.
TEST(ContentViews, PressOnEmptySpaceClearsTheSelection) {
    fwtest::RunIsolated([] {
        Library lib;
        // Declared after lib, so the views are destroyed before the model they show.
        std::vector<std::unique_ptr<QAbstractItemView>> views;
        views.emplace_back(new orv::ContentTreeView);
        views.emplace_back(new orv::ContentListView);
        for (auto& view : views) {
            view->setModel(lib.model.get());
            view->resize(400, 400);
            // The view is shown so that its items are laid out; the positions below come from
            // visualRect and indexAt.
            view->show();
            const QModelIndex a = lib.model->index(QStringLiteral("A"));
            view->selectionModel()->select(a, QItemSelectionModel::ClearAndSelect);
            ASSERT_TRUE(view->selectionModel()->hasSelection());
            // The first press shows that the selection survives a click on an item. Without it, a
            // view that cleared the selection on every press would pass too.
            const QPoint onItem = view->visualRect(a).center();
            QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, onItem);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, onItem);
            EXPECT_TRUE(view->selectionModel()->hasSelection());
            const QPoint empty(390, 390);
            // The point near the lower right corner of the 400 by 400 view must really be empty,
            // or the press would test the wrong thing.
            ASSERT_FALSE(view->indexAt(empty).isValid());
            QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
            EXPECT_FALSE(view->selectionModel()->hasSelection());
        }
    });
}

TEST(ContentItemDelegate, LibraryNamesAreEditedWithTheRestrictedLineEdit) {
    // Names are checked in two stages: the validator limits what can be typed, and setModelData
    // decides what is passed on when the editor closes. The two tables cover one stage each.
    fwtest::RunIsolated([] {
        Library lib;
        orv::ContentItemDelegate delegate;
        QWidget parent;
        const QModelIndex a = lib.model->index(QStringLiteral("A"));
        // Single dots are accepted, at the end as well, but two in a row are not, and neither are
        // spaces. "ends." has to be acceptable here because it is also what the field holds
        // halfway through typing a longer name such as "ends.x".
        struct {
            const char* text;
            QValidator::State state;
        } const names[] = {
            {"My_Library-1", QValidator::Acceptable},
            {"a.b", QValidator::Acceptable},
            {"ends.", QValidator::Acceptable},
            {"with space", QValidator::Invalid},
            {" ", QValidator::Invalid},
            {"a..b", QValidator::Invalid},
        };
        // The editor is a child of parent but is owned here. Being declared later it is deleted
        // first, which also takes it off its parent's list of children.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, {}, a));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->hasFrame());
        ASSERT_NE(edit->validator(), nullptr);
        for (const auto& n : names) {
            // The validator takes the text and the cursor position by reference and may change
            // them, so it needs variables of its own for each name.
            QString text = QString::fromLatin1(n.text);
            int position = 0;
            EXPECT_EQ(edit->validator()->validate(text, position), n.state) << n.text;
        }
        delegate.setEditorData(edit, a);
        EXPECT_EQ(edit->text(), "A");

        // What reaches the library when the editor closes.
        struct {
            const char* typed;
            bool modified;
            const char* library; // the library's id afterwards
        } const commits[] = {
            {"Renamed", false, "A"},
            {"ends.", true, "A"},
            {"bad name", true, "A"},
            {"Renamed", true, "Renamed"},
        };
        for (const auto& c : commits) {
            SCOPED_TRACE(c.typed);
            // The index is looked up anew because a rename changes the library's id. The second
            // lookup serves a case placed after the rename.
            const QModelIndex current = lib.model->index(QStringLiteral("A")).isValid()
                                            ? lib.model->index(QStringLiteral("A"))
                                            : lib.model->index(QStringLiteral("Renamed"));
            // Text set from code is not stopped by the validator, which is how "bad name" gets
            // into the field at all.
            edit->setText(QString::fromLatin1(c.typed));
            // This has to follow setText, which resets the modified flag to false.
            edit->setModified(c.modified);
            delegate.setModelData(edit, lib.model.get(), current);
            EXPECT_TRUE(lib.manager->libraryExists(svtest::WidenUtf8(c.library)));
        }
    });
}

TEST(ContentItemDelegate, ContentNamesUseThePlainEditorAndTheStarColumnNone) {
    fwtest::RunIsolated([] {
        Library lib;
        orv::ContentItemDelegate delegate;
        QWidget parent;
        const QModelIndex wall = lib.model->index(QStringLiteral("A:Wall"));
        const QModelIndex a = lib.model->index(QStringLiteral("A"));
        // Column 1 shows the favourite star and is not edited as text, so neither a content nor a
        // library gets an editor there.
        EXPECT_EQ(delegate.createEditor(&parent, {}, wall.sibling(wall.row(), 1)), nullptr);
        EXPECT_EQ(delegate.createEditor(&parent, {}, a.sibling(a.row(), 1)), nullptr);
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, {}, wall));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(edit, nullptr);
        // Content names are free text, so this editor has no validator and spaces are allowed.
        EXPECT_EQ(edit->validator(), nullptr);
        delegate.setEditorData(edit, wall);
        EXPECT_EQ(edit->text(), "Wall");
        // The blanks at both ends are cut off and the one in the middle stays. setText leaves the
        // field unmarked as modified, yet the name is saved: the check of that flag applies to
        // library names only.
        edit->setText(QStringLiteral("  Stone wall "));
        delegate.setModelData(edit, lib.model.get(), wall);
        EXPECT_EQ(lib.manager->getContent(L"A:Wall")->name, L"Stone wall");
    });
}

// Paints one cell into a transparent 32 by 32 picture, the size of the star icons, so that the
// result can be compared with an icon pixel by pixel. The highlight is set to a fixed colour to
// keep the result independent of the desktop's palette.
QImage Painted(const orv::ContentItemDelegate& delegate, const QModelIndex& index, bool selected) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 32, 32);
    option.palette.setBrush(QPalette::Highlight, QColor(10, 200, 30));
    if (selected)
        option.state |= QStyle::State_Selected;
    delegate.paint(&painter, option, index);
    // The painter has to be finished before the picture it paints on is returned.
    painter.end();
    return image;
}

// Draws the icon onto the same size and format of picture as Painted does, so that comparing the
// two images compares what was drawn and not how it is stored.
QImage Resource(const char* path) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, QPixmap(QString::fromLatin1(path)));
    painter.end();
    return image;
}

TEST(ContentItemDelegate, FavouriteColumnIsAStarOnOrOff) {
    fwtest::RunIsolated([] {
        Library lib;
        orv::ContentItemDelegate delegate;
        const QModelIndex grass = lib.model->index(QStringLiteral("B:Grass"));
        const QModelIndex wall = lib.model->index(QStringLiteral("A:Wall"));
        const QModelIndex a = lib.model->index(QStringLiteral("A"));
        const QImage on = Resource(":/Icons/Common/star_32x32.png");
        const QImage off = Resource(":/Icons/Common/star-off_32x32.png");
        // An icon that failed to load would draw nothing, and two such pictures would be equal.
        // This stops the test before it compares blanks with blanks.
        ASSERT_NE(on, off);
        EXPECT_EQ(Painted(delegate, grass.sibling(grass.row(), 1), false), on);
        EXPECT_EQ(Painted(delegate, wall.sibling(wall.row(), 1), false), off);

        // A library has no favourite state, so its cell stays empty when unselected and is filled
        // with the plain highlight when selected, without a star in either case.
        QImage blank(32, 32, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        EXPECT_EQ(Painted(delegate, a.sibling(a.row(), 1), false), blank);
        QImage highlighted(32, 32, QImage::Format_ARGB32_Premultiplied);
        highlighted.fill(QColor(10, 200, 30));
        EXPECT_EQ(Painted(delegate, a.sibling(a.row(), 1), true), highlighted);
    });
}

// Gives the names of the browser's top-level properties in order and marks the disabled ones, so a
// single list comparison checks names, order and which fields can be edited.
QStringList PropertyNames(const QtTreePropertyBrowser& browser) {
    QStringList names;
    for (QtProperty* p : browser.properties())
        names << p->propertyName() + (p->isEnabled() ? "" : " (read-only)");
    return names;
}

// Returns the first top-level property with this name, or null when there is none.
QtProperty* Property(const QtTreePropertyBrowser& browser, const QString& name) {
    for (QtProperty* p : browser.properties())
        if (p->propertyName() == name)
            return p;
    return nullptr;
}

TEST(ContentColumnView, PreviewListsTheIdOfALibraryAndFourFieldsOfAContent) {
    fwtest::RunIsolated([] {
        Library lib;
        // The view shows the proxy, so indexes of the source model have to be mapped before they
        // are passed to it.
        orv::ContentModelSortFilter proxy;
        proxy.setSourceModel(lib.model.get());
        orv::ContentColumnView view;
        view.setModel(&proxy);
        view.resize(600, 300);
        QWidget* preview = view.previewWidget();
        ASSERT_NE(preview, nullptr);
        // The preview's parts are found by their object names, which therefore have to stay as
        // they are. An empty preview shows the text in place of a picture.
        auto* browser =
            preview->findChild<QtTreePropertyBrowser*>(QStringLiteral("ContentPreviewProperties"));
        auto* image = preview->findChild<QLabel*>(QStringLiteral("ContentPreviewImage"));
        ASSERT_NE(browser, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(browser->resizeMode(), QtTreePropertyBrowser::Interactive);
        EXPECT_EQ(image->text(), "No Preview");
        EXPECT_EQ(image->alignment(), Qt::AlignCenter);
        EXPECT_EQ(image->frameShape(), QFrame::Panel);
        EXPECT_EQ(image->frameShadow(), QFrame::Sunken);
        EXPECT_TRUE(image->hasScaledContents());

        const QModelIndex a = proxy.mapFromSource(lib.model->index(QStringLiteral("A")));
        // Called directly, because A has children and the column view would open a column for it
        // rather than a preview.
        view.updatePreview(a);
        EXPECT_EQ(PropertyNames(*browser), QStringList{"ID (read-only)"});
        // The manager is fetched once from the ID property and used again for the content below,
        // so the preview has to keep the same manager when it refills the browser.
        auto* manager = static_cast<QtVariantPropertyManager*>(
            browser->properties().front()->propertyManager());
        EXPECT_EQ(manager->value(browser->properties().front()).toString(), "A");

        // The current content, a leaf, is previewed through the view's own signal.
        const QModelIndex wall = proxy.mapFromSource(lib.model->index(QStringLiteral("A:Wall")));
        view.setCurrentIndex(wall);
        // The fields of the library must be gone, not added to. Of the four, only the name and the
        // favourite can be edited.
        EXPECT_EQ(PropertyNames(*browser),
                  (QStringList{"ID (read-only)", "Name", "Favorite", "Type (read-only)"}));
        EXPECT_EQ(manager->value(Property(*browser, "ID")).toString(), "A:Wall");
        EXPECT_EQ(manager->value(Property(*browser, "Name")).toString(), "Wall");
        EXPECT_EQ(manager->value(Property(*browser, "Favorite")).toBool(), false);
        EXPECT_EQ(manager->value(Property(*browser, "Type")).toString(),
                  QString::number(Content::BarrierType));
        // Filling the fields also sets values in the manager. This checks that doing so has not
        // changed the stored name.
        EXPECT_EQ(lib.manager->getContent(L"A:Wall")->name, L"Wall");

        // Setting the value in the manager has the effect of an edit by the user: the preview
        // writes it straight to the library, with no separate step to apply it.
        manager->setValue(Property(*browser, "Name"), QStringLiteral("Fence"));
        EXPECT_EQ(lib.manager->getContent(L"A:Wall")->name, L"Fence");
        manager->setValue(Property(*browser, "Favorite"), true);
        // Ticking the box adds the favourite key to the content's properties, the same form the
        // Library fixture uses for Grass.
        EXPECT_EQ(lib.manager->getContent(L"A:Wall")->properties.count(L"favorite"), 1u);
    });
}

// One view's drag data dropped with the move action onto a library row of another view moves
// the contents.
TEST(ContentViews, DragOntoALibraryOfAnotherViewMovesTheContents) {
    // Goes through the models alone: the list's selection makes the data and the tree's model
    // takes it, with no mouse events. The test after this one sends the events.
    fwtest::RunIsolated([] {
        Library lib;
        orv::ContentModelSortFilter proxy;
        proxy.setSourceModel(lib.model.get());
        orv::ContentListView from;
        orv::ContentTreeView to;
        from.setModel(&proxy);
        to.setModel(&proxy);
        to.resize(400, 300);
        to.show();
        to.expandAll();

        const QModelIndex b = proxy.mapFromSource(lib.model->index(QStringLiteral("B")));
        // With B as its root the list shows only what B holds, so its row 0 is Grass.
        from.setRootIndex(b);
        // Selecting by rows takes in every column, so selectedIndexes returns several indexes for
        // Grass. It must still arrive once: a second id would have made a copy A:Grass-0.
        from.selectionModel()->select(proxy.index(0, 0, b), QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        std::unique_ptr<QMimeData> data(
            from.model()->mimeData(from.selectionModel()->selectedIndexes()));
        ASSERT_NE(data, nullptr);

        const QModelIndex a = proxy.mapFromSource(lib.model->index(QStringLiteral("A")));
        // Row and column -1 mean a drop on the item itself, not between its children. The call
        // goes to the proxy, so the target is a proxy index.
        EXPECT_TRUE(to.model()->dropMimeData(data.get(), Qt::MoveAction, -1, -1, a));
        EXPECT_EQ(lib.contents(L"B"), std::set<std::wstring>{});
        EXPECT_EQ(lib.contents(L"A"), (std::set<std::wstring>{L"A:Grass", L"A:Wall"}));
    });
}

// The library's own items dropped by the user onto another of its libraries move there, as
// files move between folders (Qt proposes a copy for a drag without keys); with Ctrl held they
// are copied and stay where they were.
TEST(ContentViews, ADropOfTheLibrarysOwnItemsMovesThemAndCopiesWithControl) {
    fwtest::RunIsolated([] {
        // The last two fields are what B and A hold after the drop. A move leaves B empty, while
        // with Ctrl Grass is in both.
        const struct {
            const char* view;
            Qt::KeyboardModifiers keys;
            std::set<std::wstring> b, a;
        } cases[] = {
            {"tree", Qt::NoModifier, {}, {L"A:Grass", L"A:Wall"}},
            {"list", Qt::NoModifier, {}, {L"A:Grass", L"A:Wall"}},
            {"tree", Qt::ControlModifier, {L"B:Grass"}, {L"A:Grass", L"A:Wall"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.view) + (c.keys ? " with Ctrl" : ""));
            // Each case gets a new library, since a move in one would leave nothing to drag in the
            // next.
            Library lib;
            orv::ContentModelSortFilter proxy;
            proxy.setSourceModel(lib.model.get());
            std::unique_ptr<QAbstractItemView> to;
            if (std::string(c.view) == "tree")
                to = std::make_unique<orv::ContentTreeView>();
            else
                to = std::make_unique<orv::ContentListView>();
            to->setModel(&proxy);
            to->resize(400, 300);
            to->show();
            const QModelIndex b = proxy.mapFromSource(lib.model->index(QStringLiteral("B")));
            // B has a single row, Grass. The data comes from the same proxy that the target view
            // shows, which makes this a drop of the library's own items.
            std::unique_ptr<QMimeData> data(proxy.mimeData({proxy.index(0, 0, b)}));
            ASSERT_NE(data, nullptr);
            const QModelIndex a = proxy.mapFromSource(lib.model->index(QStringLiteral("A")));
            const QPoint at = to->visualRect(a).center();
            // The events below carry this position, so the row of A has to be visible in the
            // viewport for the drop to hit it.
            ASSERT_TRUE(to->viewport()->rect().contains(at));

            // Both actions are offered in every case, so it is the view that has to choose between
            // them by the keys.
            const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(at, possible, data.get(), Qt::LeftButton, c.keys);
            // A drag is played as Qt would deliver it: enter, move, drop, all sent to the
            // viewport, where a scroll area gets its mouse and drag events. The view works out the
            // drop position and whether to accept while the drag moves, so a drop sent alone would
            // not be a fair test.
            QCoreApplication::sendEvent(to->viewport(), &enter);
            QDragMoveEvent move(at, possible, data.get(), Qt::LeftButton, c.keys);
            QCoreApplication::sendEvent(to->viewport(), &move);
            QDropEvent drop(QPointF(at), possible, data.get(), Qt::LeftButton, c.keys);
            QCoreApplication::sendEvent(to->viewport(), &drop);
            // Acceptance alone does not tell a move from a copy, so the contents of both libraries
            // are checked after it.
            EXPECT_TRUE(drop.isAccepted());
            EXPECT_EQ(lib.contents(L"B"), c.b);
            EXPECT_EQ(lib.contents(L"A"), c.a);
        }
    });
}

} // namespace content_views_test
