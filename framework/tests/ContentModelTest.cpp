// The content browser's item model over real content-library folders: rows, data, flags, names
// and ids, rows following the library's callbacks, and the preview, with Qt's model tester
// attached throughout. Each test runs in a process of its own, which makes the application object
// (fwtest::RunIsolated).

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "ContentModelTestSupport.h"
#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "svframework/Content/ContentModel.h"
#include "svframework/Content/ContentModelItems.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManagerCallback.h"
#include "townweave/content/LegacyAPIWrapper.h"
#include "townweave/styles/CatalogueManager.h"

namespace content_model_test {

using namespace content_model_support;

// --- the item model --------------------------------------------------------------------------

TEST(ContentModelTest, WithoutAContentLibraryTheModelIsEmptyAndReadOnly) {
    fwtest::RunIsolated([] {
        // No Folder is built here, and its constructor is what otherwise makes the application, so
        // this test has to ask for it.
        fwtest::App();
        Tested t(nullptr);
        EXPECT_EQ(t.model.rowCount(), 0);
        EXPECT_TRUE(t.model.isReadOnly());
        EXPECT_FALSE(t.model.headerData(0, Qt::Horizontal).isValid());
        EXPECT_FALSE(t.model.setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
        EXPECT_FALSE(t.model.index(QStringLiteral("A")).isValid());
        EXPECT_FALSE(t.model.createLibrary(QStringLiteral("A")).isValid());
        // The invalid index stands for the root, which reports drop support even now, so this flag
        // does not tell whether the model can be written to.
        EXPECT_EQ(t.model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    });
}

TEST(ContentModelTest, RowsDataAndHeader) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        // The prefix of the id places the content: L:red becomes a child of library L.
        f.content(L"L:red", Content::MaterialType, L"Red", L"#ff0000", true);
        f.content(L"L:tree", Content::InstancedModelType, L"Tree", L"tree.fbx");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        EXPECT_EQ(Tree(m), (QStringList{"L", "L:red", "L:tree"}));
        EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Name");
        EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Favorite");
        EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Type");
        // Sections 0 to 2 carry a header; a section past them, or a vertical header, gives an
        // invalid QVariant.
        EXPECT_FALSE(m.headerData(3, Qt::Horizontal).isValid());
        EXPECT_FALSE(m.headerData(0, Qt::Vertical).isValid());

        const QModelIndex lib = m.index(QStringLiteral("L"));
        const QModelIndex red = m.index(QStringLiteral("L:red"));
        ASSERT_TRUE(red.isValid());
        const QModelIndex redType = m.index(red.row(), 2, lib);
        // DisplayRole answers by column, while the model's own roles are asked on column 0: the
        // favorite mark of red is read from column 1 under DisplayRole and from column 0 under
        // FavoriteRole. A library has no content type, so TypeRole gives -1 and the tooltip leaves
        // out the type line. Its favorite column displays nothing, although FavoriteRole gives
        // false.
        const struct {
            QModelIndex index;
            int role;
            QVariant expected;
        } cases[] = {
            {red, Qt::DisplayRole, QStringLiteral("Red")},
            {red, Qt::EditRole, QStringLiteral("Red")},
            {m.index(red.row(), 1, lib), Qt::DisplayRole, true},
            {redType, Qt::DisplayRole, QStringLiteral("Material")},
            {red, Qt::ToolTipRole, QStringLiteral("Name: Red\nType: Material\nId: L:red")},
            {red, ContentModel::IdRole, QStringLiteral("L:red")},
            {red, ContentModel::NameRole, QStringLiteral("Red")},
            {red, ContentModel::TypeRole, 6},
            {red, ContentModel::FavoriteRole, true},
            {red, ContentModel::IsLibraryRole, false},
            {lib, Qt::DisplayRole, QStringLiteral("L")},
            {m.index(lib.row(), 1, QModelIndex()), Qt::DisplayRole, QVariant()},
            {lib, Qt::ToolTipRole, QStringLiteral("Name: L\nId: L")},
            {lib, ContentModel::TypeRole, -1},
            {lib, ContentModel::FavoriteRole, false},
            {lib, ContentModel::IsLibraryRole, true},
            {red, Qt::UserRole + 9, QVariant()},
            {QModelIndex(), ContentModel::IdRole, QVariant()},
        };
        // The last case never reaches ContentModel::data, because an invalid index belongs to no
        // model and Qt answers with an empty QVariant itself.
        for (const auto& c : cases)
            EXPECT_EQ(c.index.data(c.role), c.expected) << c.role << " " << c.index.column();
        EXPECT_EQ(m.parent(red), lib);
        EXPECT_FALSE(m.parent(lib).isValid());
        EXPECT_TRUE(m.hasChildren(lib));
        EXPECT_FALSE(m.hasChildren(red));
        // Children hang below column 0, as is usual for Qt's tree models, so the favorite cell of
        // the same library reports none.
        EXPECT_FALSE(m.hasChildren(m.index(lib.row(), 1, QModelIndex())));
        EXPECT_EQ(m.index(QStringLiteral("L:none")), QModelIndex());
        // An id part of two dots is treated like an unknown id and gives the invalid index, with
        // no entry made up for it.
        EXPECT_EQ(m.index(QStringLiteral("L:..")), QModelIndex());
        EXPECT_EQ(m.index(QString()), QModelIndex());
        // For L:red this gives L; an id with no colon lies at the root, whose id is the empty
        // string.
        EXPECT_EQ(m.parentId(QStringLiteral("L:red")), "L");
        EXPECT_EQ(m.parentId(QStringLiteral("L")), "");
    });
}

TEST(ContentModelTest, ColumnThreeOfAContentWarnsAndGivesNothing) {
    fwtest::RunIsolated([] {
        Folder f;
        f.content(L"c", Content::RoadType, L"Road");
        Tested t(f.manager.get());
        // Qt takes the handler as a plain function pointer, so the lambda below cannot capture
        // anything. A static vector can be reached without a capture.
        static std::vector<std::string> warnings;
        warnings.clear();
        // While this handler is installed it keeps the warnings and drops messages of other types,
        // so it stays in place for the one data call and no longer.
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg)
                    warnings.push_back(text.toStdString());
            });
        // For the warning to appear, index() has to return a valid index for column 3, since
        // data() on an invalid index would not ask the model at all.
        const QVariant value = t.model.index(0, 3, QModelIndex()).data(Qt::DisplayRole);
        // The old handler is back before the checks, so the list holds just what the call above
        // caused and later messages are printed as usual.
        qInstallMessageHandler(old);
        EXPECT_FALSE(value.isValid());
        EXPECT_EQ(warnings, std::vector<std::string>{"ContentModel::data() : invalid column 3"});
    });
}

TEST(ContentModelTest, FlagsFollowKindColumnAndWritability) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"c", Content::RoadType, L"Road");
        Tested t(f.manager.get());
        // The flags shared by the rows tested here; editing and dropping come on top of them,
        // depending on kind, column and writability.
        const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
        const QModelIndex lib = t.model.index(QStringLiteral("L"));
        const QModelIndex content = t.model.index(QStringLiteral("c"));
        EXPECT_EQ(t.model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
        EXPECT_EQ(t.model.flags(lib), base | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
        // Dropping goes with the library's row and editing with the column: the name of a library
        // can be edited, its type cannot, yet both cells take drops.
        EXPECT_EQ(t.model.flags(lib.siblingAtColumn(2)), base | Qt::ItemIsDropEnabled);
        EXPECT_EQ(t.model.flags(content), base | Qt::ItemIsEditable);
        // A content can also be edited in its favorite column, where the mark is set. It takes no
        // drops in the columns checked here.
        EXPECT_EQ(t.model.flags(content.siblingAtColumn(1)), base | Qt::ItemIsEditable);
        EXPECT_EQ(t.model.flags(content.siblingAtColumn(2)), base);

        // The shipped styles are opened through the legacy wrapper, which makes the model
        // read-only. The wrapper is declared before the model so that it outlives it.
        orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
        Tested shipped(&legacy);
        EXPECT_TRUE(shipped.model.isReadOnly());
        // The root keeps its drop flag even here. The library below loses editing and dropping,
        // and its content loses editing.
        EXPECT_EQ(shipped.model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
        const QModelIndex colors = shipped.model.index(QStringLiteral("Colors"));
        ASSERT_TRUE(colors.isValid());
        EXPECT_EQ(shipped.model.flags(colors), base);
        EXPECT_EQ(shipped.model.flags(shipped.model.index(QStringLiteral("Colors:Gray40"))), base);
        EXPECT_FALSE(shipped.model.setData(colors, QStringLiteral("Farben"), Qt::EditRole));
    });
}

TEST(ContentModelTest, SetDataTrimsAndRenamesThroughTheLibrary) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:c", Content::MaterialType, L"Brick", L"#ff0000");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        // The spy is in place before the refused calls, so it also shows that they send no signal.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const QModelIndex c = m.index(QStringLiteral("L:c"));
        // A write needs both EditRole and an editable column: this call fails on the role, the
        // next one on the type column.
        EXPECT_FALSE(m.setData(c, QStringLiteral("Stone"), Qt::DisplayRole));
        EXPECT_FALSE(m.setData(c.siblingAtColumn(2), QStringLiteral("Stone"), Qt::EditRole));
        EXPECT_EQ(changed.count(), 0);
        // Blanks and tabs at both ends are cut before the name is saved, so the library gets
        // Stone. The id stays L:c, because a content's name is held apart from its id.
        EXPECT_TRUE(m.setData(c, QStringLiteral("  Stone \t"), Qt::EditRole));
        EXPECT_EQ(f.nameOf(L"L:c"), L"Stone");
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toModelIndex(), c);
        // One signal spans the row from column 0 to column 2, although just the name has changed.
        EXPECT_EQ(changed[0][1].toModelIndex(), c.siblingAtColumn(2));
        // The index c can still be used after the rename, since the content has kept its id and
        // its row.
        EXPECT_TRUE(m.setData(c.siblingAtColumn(1), true, Qt::EditRole));
        EXPECT_TRUE(m.index(QStringLiteral("L:c")).data(ContentModel::FavoriteRole).toBool());

        // The name of a library is part of its id, so this rename turns L into M and the content's
        // id from L:c into M:c. The old ids no longer fit, which is why the lines below use the
        // new ones. The content's own name stays Stone.
        EXPECT_TRUE(m.setData(m.index(QStringLiteral("L")), QStringLiteral(" M "), Qt::EditRole));
        EXPECT_EQ(Tree(m), (QStringList{"M", "M:c"}));
        EXPECT_EQ(f.nameOf(L"M:c"), L"Stone");
        // A slash is not accepted in a library name; the call returns false.
        EXPECT_FALSE(m.setData(m.index(QStringLiteral("M")), QStringLiteral("a/b"), Qt::EditRole));
    });
}

TEST(ContentModelTest, UniqueIdsAndNames) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"P");
        // These two libraries take the first ids the search tries, Library and Library-0, so the
        // first free number is 1.
        f.lib(L"P:Library");
        f.lib(L"P:Library-0");
        f.lib(L"Q");
        f.content(L"Q:a", Content::RoadType, L"Brick");
        f.content(L"Q:b", Content::RoadType, L"Brick - Copy");
        f.lib(L"R");
        f.content(L"R:a", Content::RoadType, L"Brick");
        f.lib(L"R:Brick (1)"); // a library of that name does not count
        Tested t(f.manager.get());
        // The call reads the wanted name from name and writes the name it found back there; id
        // receives the full id with the parent's prefix.
        QString name = QStringLiteral("Library"), id;
        ASSERT_TRUE(
            t.model.generateUniqueId(ContentModel::UniqueLibraryId, QStringLiteral("P"), name, id));
        EXPECT_EQ(name, "Library-1");
        EXPECT_EQ(id, "P:Library-1");
        // The call above left Library-1 in name, so the wanted name has to be set again.
        name = QStringLiteral("Library");
        ASSERT_TRUE(
            t.model.generateUniqueId(ContentModel::UniqueContentId, QStringLiteral("P"), name, id));
        // Ids of libraries and of contents are checked apart: P:Library is taken as a library but
        // free for a content, so no number is added.
        EXPECT_EQ(id, "P:Library");

        // In Q both Brick and Brick - Copy are taken, so a number follows the suffix, starting at
        // 2. Without a suffix the number starts at 1, as for Brick in R. Names are compared within
        // the given library, which leaves Brick free in P. An empty name or a library id with two
        // dots fails, and the name stays as it was.
        const struct {
            const char* library;
            const char* suffix;
            const char* name;
            bool ok;
            const char* result;
        } cases[] = {
            {"Q", "Copy", "Brick", true, "Brick - Copy (2)"},
            {"R", "", "Brick", true, "Brick (1)"},
            {"R", "Copy", "Brick", true, "Brick - Copy"},
            {"R", "", "Stone", true, "Stone"},
            {"P", "", "Brick", true, "Brick"},
            {"R", "", "", false, ""},
            {"R:..", "", "Brick", false, "Brick"},
        };
        // The capture spans the whole table, because the failing rows too are reported by the
        // return value alone and log nothing.
        svtest::LogCapture log;
        for (const auto& c : cases) {
            QString n = QString::fromUtf8(c.name);
            EXPECT_EQ(t.model.generateUniqueName(QString::fromUtf8(c.library),
                                                 QString::fromUtf8(c.suffix), n),
                      c.ok)
                << c.library << " " << c.name;
            EXPECT_EQ(n, QString::fromUtf8(c.result));
        }
        EXPECT_TRUE(log.entries().empty());
    });
}

// Every library id is taken: the id search gives up after its thousand candidates.
class FullLibrary : public ContentManager {
public:
    using ContentManager::ContentManager;
    // With full unset this answers like the real library. Once it is set, each id counts as taken
    // and is noted, so the test can check which candidates were tried and in what order.
    bool libraryExists(const std::wstring& id) override {
        if (!full)
            return ContentManager::libraryExists(id);
        asked.push_back(id);
        return true;
    }
    bool full = false;
    std::vector<std::wstring> asked;
};

TEST(ContentModelTest, UniqueIdGivesUpAfterAThousandTries) {
    fwtest::RunIsolated([] {
        fwtest::App();
        svtest::TempDir dir("content-model");
        FullLibrary library(dir.wsub("lib"));
        Tested t(&library);
        // Set after the model is built, so the model starts with real answers and the list holds
        // just the ids that the search asks for.
        library.full = true;
        // Both start values serve as marks: a failed search must leave them unchanged.
        QString name = QStringLiteral("Brick"), id = QStringLiteral("old");
        svtest::LogCapture log;
        EXPECT_FALSE(t.model.generateUniqueId(ContentModel::UniqueLibraryId, QString(), name, id));
        EXPECT_EQ(name, "Brick");
        EXPECT_EQ(id, "old");
        // The bare name is tried first and the numbers 0 to 998 follow, which makes 1 + 999 = 1000
        // questions. The parent id is empty, so the candidates carry no prefix.
        ASSERT_EQ(library.asked.size(), 1000u);
        EXPECT_EQ(library.asked.front(), L"Brick");
        EXPECT_EQ(library.asked[1], L"Brick-0");
        EXPECT_EQ(library.asked.back(), L"Brick-998");
        EXPECT_EQ(log.warnings(),
                  std::vector<std::string>{
                      "ContentModel::generateUniqueId - Unable to create a unique Id."});
    });
}

TEST(ContentModelTest, RowsFollowTheLibraryCallbacks) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.lib(L"L:A");
        f.lib(L"L:B");
        f.content(L"L:c1", Content::RoadType, L"c1");
        f.content(L"L:c3", Content::RoadType, L"c3");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        // The spies come after the folder is filled and the model is built, so they count just the
        // changes made below.
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        // This index serves to the end of the test. The changes all happen beneath L, so its own
        // row does not move.
        const QModelIndex lib = m.index(QStringLiteral("L"));

        // The factory only makes the object; it enters the library, and so the tree, with
        // createContent.
        auto c2 = ContentModel::contentFactory(Content::RoadType, QStringLiteral("L:c2"),
                                               QStringLiteral("c2"));
        ASSERT_TRUE(c2);
        const QModelIndex added = m.createContent(*c2);
        ASSERT_TRUE(added.isValid());
        // Rows count from 0, and libraries stand before contents: A, B and c1 fill rows 0 to 2, so
        // c2 lands on row 3, before c3.
        EXPECT_EQ(added.row(), 3);
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted[0][0].toModelIndex(), lib);
        EXPECT_EQ(inserted[0][1].toInt(), 3);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:A", "L:B", "L:c1", "L:c2", "L:c3"}));

        const QModelIndex newLib = m.createLibrary(QStringLiteral("L:AA"));
        ASSERT_TRUE(newLib.isValid());
        // AA sorts between A and B, not at the end of the libraries, and moves the rows after it
        // down by one.
        EXPECT_EQ(newLib.row(), 1);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:A", "L:AA", "L:B", "L:c1", "L:c2", "L:c3"}));
        EXPECT_FALSE(m.createLibrary(QStringLiteral("L:..")).isValid());

        // remove takes the id of a content or of a library alike, and each of the two calls leads
        // to one rowsRemoved signal.
        EXPECT_TRUE(m.remove(QStringLiteral("L:c1")));
        EXPECT_TRUE(m.remove(QStringLiteral("L:A")));
        EXPECT_EQ(removed.count(), 2);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:AA", "L:B", "L:c2", "L:c3"}));
        svtest::LogCapture log;
        EXPECT_FALSE(m.remove(QStringLiteral("L:none")));
        EXPECT_TRUE(HasLine(log.errors(), "ContentModel::remove : Invalid Id = L:none"));
        // This asks the library and not the model, to show that the removal and the new library
        // reached it as well.
        EXPECT_EQ(f.libraries(L"L"), (IContentManager::IdSet{L"L:AA", L"L:B"}));

        // A reset of the library resets the views and keeps the tree.
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        // The test calls the handler itself. Nothing in the library has changed, so the same rows
        // have to be found afterwards.
        m.managerReset();
        EXPECT_EQ(reset.count(), 1);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:AA", "L:B", "L:c2", "L:c3"}));
    });
}

TEST(ContentModelTest, ContentsDecorationIsTheNoPreviewPictureWithoutADocument) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:c", Content::MaterialType, L"Red", L"#ff0000");
        Tested t(f.manager.get());
        // An active document could supply a preview of its own, so the test first makes sure that
        // there is none.
        ASSERT_EQ(orv::OrvApplication::Instance()->ActiveDocument(), nullptr);
        const QModelIndex c = t.model.index(QStringLiteral("L:c"));
        const QIcon icon = qvariant_cast<QIcon>(c.data(Qt::DecorationRole));
        ASSERT_FALSE(icon.isNull());
        // getItemIcon reports a missing preview as a null icon; the drawn picture comes in with
        // DecorationRole.
        EXPECT_TRUE(t.model.getItemIcon(c, 0).isNull());
        // At 128 by 128 pixels the point 64,64 is the centre, where the cross runs, and 64,20 lies
        // above it, clear of the strokes.
        const QImage picture = icon.pixmap(128, 128).toImage();
        // The drawn picture: light grey inside, a darker cross through the middle.
        EXPECT_EQ(QColor(picture.pixel(64, 20)), QColor(0xe0, 0xe0, 0xe0));
        EXPECT_EQ(QColor(picture.pixel(64, 64)), QColor(0x90, 0x90, 0x90));
        EXPECT_FALSE(c.siblingAtColumn(1).data(Qt::DecorationRole).isValid());
        const QIcon libraryIcon =
            qvariant_cast<QIcon>(t.model.index(QStringLiteral("L")).data(Qt::DecorationRole));
        EXPECT_FALSE(libraryIcon.isNull());
        // Different cache keys mean that the two icons do not share their data, so the library row
        // was not handed the same icon as the content.
        EXPECT_NE(libraryIcon.cacheKey(), icon.cacheKey());
    });
}

// Takes the place of the user interface and gives one blue picture as the preview of whatever
// style it is asked for, so blue in an icon proves that the preview came through here. The
// choosing methods return an empty string and the notifications do nothing.
class BlueUi : public orv::TownweaveUIWrapper {
public:
    QString ChooseMaterial(const QString&) override { return QString(); }
    QString ChooseStyleForClass(const QString&, const QString&) override { return QString(); }
    QString ChooseStyleForClassValue(const QString&, const QString&) override { return QString(); }
    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
        // The pixmap is made at the first request, as a QPixmap needs the application object. It
        // is then kept in a member because the caller receives a reference to it.
        if (!m_pixmap) {
            m_pixmap = std::make_unique<QPixmap>(8, 8);
            m_pixmap->fill(Qt::blue);
        }
        return *m_pixmap;
    }
    void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase*, bool) override {}
    void stylesReset() override {}
    void catalogsChanged(const QStringList&) override {}

private:
    std::unique_ptr<QPixmap> m_pixmap;
};

TEST(ContentModelTest, PreviewComesFromTheActiveDocumentsStyleModel) {
    fwtest::RunIsolated([] {
        // Qt allows one application object at a time, so an existing one has to go before the
        // DocumentApp is made.
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        svtest::TempDir city("content-city");
        const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // The collection names one road catalogue by a path relative to the styles folder, and
        // that catalogue, Main, holds the single style Avenue.
        svtest::WriteText(city.sub("styles/CatalogCollection.xml"),
                          header + "<collection version=\"1\">\n  <catalog type=\"Road\" "
                                   "path=\"roads/Main.xml\"/>\n</collection>\n");
        svtest::WriteText(city.sub("styles/roads/Main.xml"),
                          header +
                              "<catalog version=\"1\" type=\"Road\" id=\"Main\" name=\"Main\">\n"
                              "  <style id=\"Avenue\" name=\"Avenue\"/>\n</catalog>\n");
        BlueUi ui;
        // The instance is global and points to a local object, so it is set before the document
        // needs it and taken back before ui is destroyed.
        orv::TownweaveUIWrapper::SetInstance(&ui);
        {
            // The inner block makes sure that the model, the library and the document are gone
            // before the global catalogues and the instance are cleared.
            CityDocument document;
            document.city = std::make_shared<FolderCity>(svtest::WidenUtf8(city.path()));
            app.active = &document;
            svtest::TempDir dir("content-model");
            ContentManager library(dir.wsub("lib"));
            // The library bears the name of the catalogue because a preview is found through the
            // content's id: Main:Avenue leads to the style Avenue in the catalogue Main. Main:Lane
            // has no such style and is the case without a preview.
            ASSERT_TRUE(library.createLibrary(L"Main"));
            ASSERT_TRUE(
                library.saveContent(*Content::Create(Content::RoadType, L"Main:Avenue", L"A")));
            ASSERT_TRUE(
                library.saveContent(*Content::Create(Content::RoadType, L"Main:Lane", L"L")));
            // A facade is looked up among the facades, where no "Main:Avenue" is.
            ASSERT_TRUE(library.createLibrary(L"Other"));
            ContentModel m(&library);
            const QModelIndex avenue = m.index(QStringLiteral("Main:Avenue"));
            const QIcon preview = m.getItemIcon(avenue, 0);
            ASSERT_FALSE(preview.isNull());
            EXPECT_EQ(QColor(preview.pixmap(8, 8).toImage().pixel(4, 4)), QColor(Qt::blue));
            const QIcon shown = qvariant_cast<QIcon>(avenue.data(Qt::DecorationRole));
            EXPECT_EQ(QColor(shown.pixmap(8, 8).toImage().pixel(4, 4)), QColor(Qt::blue));
            // The preview belongs to the name column, so the favorite column of the same content
            // gets a null icon.
            EXPECT_TRUE(m.getItemIcon(avenue, 1).isNull());
            EXPECT_TRUE(m.getItemIcon(m.index(QStringLiteral("Main:Lane")), 0).isNull());
            const QIcon none =
                qvariant_cast<QIcon>(m.index(QStringLiteral("Main:Lane")).data(Qt::DecorationRole));
            // The no-preview test finds light grey at this point; here it is enough that the pixel
            // is not the blue of a preview.
            EXPECT_NE(QColor(none.pixmap(128, 128).toImage().pixel(64, 20)), QColor(Qt::blue));
            // The application keeps the address of the document, so it is cleared before the
            // document goes out of scope.
            app.active = nullptr;
            document.ResetStyleModel();
        }
        // The catalogue manager is a singleton that outlives the document, so what it has read
        // from the temporary city is dropped by hand.
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
        orv::TownweaveUIWrapper::SetInstance(nullptr);
    });
}

} // namespace content_model_test
