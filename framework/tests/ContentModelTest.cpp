// The content browser's model side over real content-library folders: the node tree, the item
// model (rows follow the library's callbacks), the sort-filter proxy, and drag data, drops,
// copies and moves, with Qt's model tester attached throughout. Each test runs in a process of its
// own, which makes the application object (fwtest::RunIsolated).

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

using fwtest::CityDocument;
using fwtest::DocumentApp;
using fwtest::FolderCity;

using orv::Content;
using orv::ContentManager;
using orv::ContentModel;
using orv::ContentModelSortFilter;
using orv::IContentManager;

constexpr int kError = log4cplus::ERROR_LOG_LEVEL;
constexpr int kWarn = log4cplus::WARN_LOG_LEVEL;

// The callbacks of a content library as lines.
class Recorder : public orv::IContentManagerCallback {
public:
    explicit Recorder(IContentManager& manager) : m_manager(manager) {
        m_manager.registerCallback(this);
    }
    ~Recorder() override { m_manager.unregisterCallback(this); }
    void contentAdded(const std::wstring& id) override { lines.push_back(L"+c " + id); }
    void contentModified(const std::wstring& id) override { lines.push_back(L"~c " + id); }
    void contentRemoved(const std::wstring& id) override { lines.push_back(L"-c " + id); }
    void libraryAdded(const std::wstring& id) override { lines.push_back(L"+l " + id); }
    void libraryRemoved(const std::wstring& id) override { lines.push_back(L"-l " + id); }
    void libraryRenamed(const std::wstring& from, const std::wstring& to) override {
        lines.push_back(L"~l " + from + L" " + to);
    }
    std::vector<std::wstring> lines;

private:
    IContentManager& m_manager;
};

// A content library in a temporary folder, filled by the test.
class Folder {
public:
    Folder() : manager(std::make_unique<ContentManager>(dir.wsub("lib"))) { fwtest::App(); }

    void lib(const std::wstring& id) { ASSERT_TRUE(manager->createLibrary(id)); }
    void content(const std::wstring& id, int type, const std::wstring& name,
                 const std::wstring& file = std::wstring(), bool favorite = false) {
        std::unique_ptr<Content> c = Content::Create(type, id, name);
        if (auto* material = dynamic_cast<orv::Material*>(c.get()))
            material->colorOrTexture = file;
        if (auto* model = dynamic_cast<orv::InstancedModelContent*>(c.get()))
            model->modelFile = file;
        if (favorite)
            c->properties[L"favorite"] = L"";
        ASSERT_TRUE(manager->saveContent(*c));
    }
    std::wstring nameOf(const std::wstring& id) {
        const Content* c = manager->getContent(id);
        return c ? c->name : L"<none>";
    }
    IContentManager::IdSet contents(const std::wstring& library) {
        IContentManager::IdSet ids;
        manager->enumerateContent(ids, library, false);
        return ids;
    }
    IContentManager::IdSet libraries(const std::wstring& library) {
        IContentManager::IdSet ids;
        manager->enumerateLibraries(ids, library);
        return ids;
    }

    svtest::TempDir dir{"content-model"};
    std::unique_ptr<ContentManager> manager;
};

// A model with Qt's model tester attached.
struct Tested {
    explicit Tested(IContentManager* manager)
        : model(manager), tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {}
    ContentModel model;
    QAbstractItemModelTester tester;
};

// The ids of the children of a model index, in row order.
QStringList ChildIds(const ContentModel& model, const QModelIndex& parent = QModelIndex()) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(parent); ++row)
        ids.push_back(model.index(row, 0, parent).data(ContentModel::IdRole).toString());
    return ids;
}

// The whole tree as "id" lines, depth-first.
QStringList Tree(const ContentModel& model, const QModelIndex& parent = QModelIndex()) {
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        lines.push_back(index.data(ContentModel::IdRole).toString());
        lines += Tree(model, index);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// --- the node tree ---------------------------------------------------------------------------

TEST(ContentModelItems, LibraryNodeBuildsItsSubtreeInListingOrder) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"B");
        f.lib(L"A");
        f.lib(L"A:C");
        f.content(L"A:x", Content::RoadType, L"x");
        orv::LibraryItem root(f.manager.get(), QString(), nullptr);
        ASSERT_EQ(root.childCount(), 2);
        EXPECT_EQ(root.child(0)->id(), "A");
        EXPECT_EQ(root.child(1)->id(), "B");
        auto* a = dynamic_cast<orv::LibraryItem*>(root.child(0));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->childCount(), 2);
        EXPECT_EQ(a->childLibraryCount(), 1);
        EXPECT_EQ(a->child(0)->id(), "A:C");
        EXPECT_TRUE(a->child(0)->isLibrary());
        EXPECT_EQ(a->child(1)->id(), "A:x");
        EXPECT_FALSE(a->child(1)->isLibrary());
        EXPECT_EQ(a->child(1)->index(), 1);
        EXPECT_EQ(a->child(1)->parent(), a);
        EXPECT_EQ(static_cast<orv::LibraryItem*>(a->child(0))->childCount(), 0);
        EXPECT_EQ(root.index(), 0);
        EXPECT_EQ(root.name(), QString());
        EXPECT_EQ(a->child(2), nullptr);
        EXPECT_EQ(a->child(-1), nullptr);

        orv::LibraryItem named(f.manager.get(), QStringLiteral("A:B%3Ac"), nullptr);
        EXPECT_EQ(named.name(), "B:c");
        EXPECT_EQ(a->child(1)->type(), Content::RoadType);
        EXPECT_EQ(a->type(), -1);
    });
}

TEST(ContentModelItems, InsertAndRemoveRefuseRowsOutsideTheirGroup) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"A");
        f.lib(L"A:L");
        f.content(L"A:c", Content::RoadType, L"c");
        orv::LibraryItem a(f.manager.get(), QStringLiteral("A"), nullptr);
        ASSERT_EQ(a.childLibraryCount(), 1);
        const struct {
            bool library;
            int row;
            bool inserted;
        } cases[] = {
            {false, 0, false}, // before a library
            {false, 3, false}, // past the end
            {true, 2, false},  // childLibraryCount + 1
            {true, -1, false}, {false, 1, true}, {false, 3, true}, {true, 1, true}, {true, 0, true},
        };
        int count = a.childCount();
        for (const auto& c : cases) {
            orv::AContentModelItem* item = c.library
                                               ? a.insertChildLibrary(c.row, QStringLiteral("A:n"))
                                               : a.insertChildContent(c.row, QStringLiteral("A:m"));
            EXPECT_EQ(item != nullptr, c.inserted) << c.library << " " << c.row;
            if (item) {
                EXPECT_EQ(a.child(c.row), item);
                ++count;
            }
            EXPECT_EQ(a.childCount(), count);
        }
        EXPECT_FALSE(a.removeChild(a.childCount()));
        EXPECT_FALSE(a.removeChild(-1));
        EXPECT_EQ(a.childCount(), count);
        EXPECT_TRUE(a.removeChild(0));
        EXPECT_EQ(a.childCount(), count - 1);
    });
}

TEST(ContentModelItems, NamesAndFavouritesGoToTheLibraryOnlyWhenTheyChange) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"A");
        f.content(L"A:plain", Content::MaterialType, L"Brick", L"#ff0000");
        f.content(L"A:fav", Content::MaterialType, L"Stone", L"#00ff00", true);
        orv::LibraryItem a(f.manager.get(), QStringLiteral("A"), nullptr);
        orv::AContentModelItem* fav = a.child(0);
        orv::AContentModelItem* plain = a.child(1);
        ASSERT_EQ(fav->id(), "A:fav");
        Recorder recorder(*f.manager);
        EXPECT_FALSE(plain->setName(QStringLiteral("Brick")));
        EXPECT_FALSE(a.setName(QStringLiteral("New")));
        EXPECT_FALSE(fav->setAsFavorite(true));
        EXPECT_FALSE(plain->setAsFavorite(false));
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_TRUE(plain->setName(QStringLiteral("Clay")));
        EXPECT_TRUE(plain->setAsFavorite(true));
        EXPECT_TRUE(fav->setAsFavorite(false));
        EXPECT_EQ(recorder.lines,
                  (std::vector<std::wstring>{L"~c A:plain", L"~c A:plain", L"~c A:fav"}));
        EXPECT_EQ(plain->name(), "Clay");
        EXPECT_TRUE(plain->isFavorite());
        EXPECT_FALSE(fav->isFavorite());

        // Read-only: nothing is asked of the library.
        orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
        orv::ContentItem shipped(&legacy, QStringLiteral("Colors:Gray40"), nullptr);
        EXPECT_EQ(shipped.name(), "Gray 40 %");
        EXPECT_FALSE(shipped.setAsFavorite(true));
        EXPECT_FALSE(shipped.setAsFavorite(false));
        EXPECT_FALSE(shipped.setName(QStringLiteral("Other")));
    });
}

TEST(ContentModelItems, RefusedIdIsLoggedAndKept) {
    fwtest::RunIsolated([] {
        Folder f;
        svtest::LogCapture log;
        orv::ContentItem item(f.manager.get(), QStringLiteral("A:.."), nullptr);
        EXPECT_EQ(item.id(), "A:..");
        EXPECT_TRUE(
            HasLine(log.errors(), "AContentModelItem : Invalid Content ID specified = 'A:..'"));
        orv::ContentItem good(f.manager.get(), QStringLiteral("A:b"), nullptr);
        good.setId(QStringLiteral("A/b"));
        EXPECT_EQ(good.id(), "A:b");
        EXPECT_TRUE(
            HasLine(log.errors(), "AContentModelItem::setId : Invalid Content ID specified = A/b"));
        good.setId(QStringLiteral("A:c"));
        EXPECT_EQ(good.id(), "A:c");
        EXPECT_EQ(good.content(), nullptr);
        EXPECT_EQ(good.type(), -1);
        EXPECT_EQ(good.name(), QString());
    });
}

// --- the item model --------------------------------------------------------------------------

TEST(ContentModelTest, WithoutAContentLibraryTheModelIsEmptyAndReadOnly) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Tested t(nullptr);
        EXPECT_EQ(t.model.rowCount(), 0);
        EXPECT_TRUE(t.model.isReadOnly());
        EXPECT_FALSE(t.model.headerData(0, Qt::Horizontal).isValid());
        EXPECT_FALSE(t.model.setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
        EXPECT_FALSE(t.model.index(QStringLiteral("A")).isValid());
        EXPECT_FALSE(t.model.createLibrary(QStringLiteral("A")).isValid());
        EXPECT_EQ(t.model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    });
}

TEST(ContentModelTest, RowsDataAndHeader) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:red", Content::MaterialType, L"Red", L"#ff0000", true);
        f.content(L"L:tree", Content::InstancedModelType, L"Tree", L"tree.fbx");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        EXPECT_EQ(Tree(m), (QStringList{"L", "L:red", "L:tree"}));
        EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Name");
        EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Favorite");
        EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Type");
        EXPECT_FALSE(m.headerData(3, Qt::Horizontal).isValid());
        EXPECT_FALSE(m.headerData(0, Qt::Vertical).isValid());

        const QModelIndex lib = m.index(QStringLiteral("L"));
        const QModelIndex red = m.index(QStringLiteral("L:red"));
        ASSERT_TRUE(red.isValid());
        const QModelIndex redType = m.index(red.row(), 2, lib);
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
        for (const auto& c : cases)
            EXPECT_EQ(c.index.data(c.role), c.expected) << c.role << " " << c.index.column();
        EXPECT_EQ(m.parent(red), lib);
        EXPECT_FALSE(m.parent(lib).isValid());
        EXPECT_TRUE(m.hasChildren(lib));
        EXPECT_FALSE(m.hasChildren(red));
        EXPECT_FALSE(m.hasChildren(m.index(lib.row(), 1, QModelIndex())));
        EXPECT_EQ(m.index(QStringLiteral("L:none")), QModelIndex());
        EXPECT_EQ(m.index(QStringLiteral("L:..")), QModelIndex());
        EXPECT_EQ(m.index(QString()), QModelIndex());
        EXPECT_EQ(m.parentId(QStringLiteral("L:red")), "L");
        EXPECT_EQ(m.parentId(QStringLiteral("L")), "");
    });
}

TEST(ContentModelTest, ColumnThreeOfAContentWarnsAndGivesNothing) {
    fwtest::RunIsolated([] {
        Folder f;
        f.content(L"c", Content::RoadType, L"Road");
        Tested t(f.manager.get());
        static std::vector<std::string> warnings;
        warnings.clear();
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg)
                    warnings.push_back(text.toStdString());
            });
        const QVariant value = t.model.index(0, 3, QModelIndex()).data(Qt::DisplayRole);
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
        const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
        const QModelIndex lib = t.model.index(QStringLiteral("L"));
        const QModelIndex content = t.model.index(QStringLiteral("c"));
        EXPECT_EQ(t.model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
        EXPECT_EQ(t.model.flags(lib), base | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
        EXPECT_EQ(t.model.flags(lib.siblingAtColumn(2)), base | Qt::ItemIsDropEnabled);
        EXPECT_EQ(t.model.flags(content), base | Qt::ItemIsEditable);
        EXPECT_EQ(t.model.flags(content.siblingAtColumn(1)), base | Qt::ItemIsEditable);
        EXPECT_EQ(t.model.flags(content.siblingAtColumn(2)), base);

        orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
        Tested shipped(&legacy);
        EXPECT_TRUE(shipped.model.isReadOnly());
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
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const QModelIndex c = m.index(QStringLiteral("L:c"));
        EXPECT_FALSE(m.setData(c, QStringLiteral("Stone"), Qt::DisplayRole));
        EXPECT_FALSE(m.setData(c.siblingAtColumn(2), QStringLiteral("Stone"), Qt::EditRole));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(m.setData(c, QStringLiteral("  Stone \t"), Qt::EditRole));
        EXPECT_EQ(f.nameOf(L"L:c"), L"Stone");
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toModelIndex(), c);
        EXPECT_EQ(changed[0][1].toModelIndex(), c.siblingAtColumn(2));
        EXPECT_TRUE(m.setData(c.siblingAtColumn(1), true, Qt::EditRole));
        EXPECT_TRUE(m.index(QStringLiteral("L:c")).data(ContentModel::FavoriteRole).toBool());

        EXPECT_TRUE(m.setData(m.index(QStringLiteral("L")), QStringLiteral(" M "), Qt::EditRole));
        EXPECT_EQ(Tree(m), (QStringList{"M", "M:c"}));
        EXPECT_EQ(f.nameOf(L"M:c"), L"Stone");
        EXPECT_FALSE(m.setData(m.index(QStringLiteral("M")), QStringLiteral("a/b"), Qt::EditRole));
    });
}

TEST(ContentModelTest, UniqueIdsAndNames) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"P");
        f.lib(L"P:Library");
        f.lib(L"P:Library-0");
        f.lib(L"Q");
        f.content(L"Q:a", Content::RoadType, L"Brick");
        f.content(L"Q:b", Content::RoadType, L"Brick - Copy");
        f.lib(L"R");
        f.content(L"R:a", Content::RoadType, L"Brick");
        f.lib(L"R:Brick (1)"); // a library of that name does not count
        Tested t(f.manager.get());
        QString name = QStringLiteral("Library"), id;
        ASSERT_TRUE(
            t.model.generateUniqueId(ContentModel::UniqueLibraryId, QStringLiteral("P"), name, id));
        EXPECT_EQ(name, "Library-1");
        EXPECT_EQ(id, "P:Library-1");
        name = QStringLiteral("Library");
        ASSERT_TRUE(
            t.model.generateUniqueId(ContentModel::UniqueContentId, QStringLiteral("P"), name, id));
        EXPECT_EQ(id, "P:Library");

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
        library.full = true;
        QString name = QStringLiteral("Brick"), id = QStringLiteral("old");
        svtest::LogCapture log;
        EXPECT_FALSE(t.model.generateUniqueId(ContentModel::UniqueLibraryId, QString(), name, id));
        EXPECT_EQ(name, "Brick");
        EXPECT_EQ(id, "old");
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
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        const QModelIndex lib = m.index(QStringLiteral("L"));

        auto c2 = ContentModel::contentFactory(Content::RoadType, QStringLiteral("L:c2"),
                                               QStringLiteral("c2"));
        ASSERT_TRUE(c2);
        const QModelIndex added = m.createContent(*c2);
        ASSERT_TRUE(added.isValid());
        EXPECT_EQ(added.row(), 3);
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted[0][0].toModelIndex(), lib);
        EXPECT_EQ(inserted[0][1].toInt(), 3);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:A", "L:B", "L:c1", "L:c2", "L:c3"}));

        const QModelIndex newLib = m.createLibrary(QStringLiteral("L:AA"));
        ASSERT_TRUE(newLib.isValid());
        EXPECT_EQ(newLib.row(), 1);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:A", "L:AA", "L:B", "L:c1", "L:c2", "L:c3"}));
        EXPECT_FALSE(m.createLibrary(QStringLiteral("L:..")).isValid());

        EXPECT_TRUE(m.remove(QStringLiteral("L:c1")));
        EXPECT_TRUE(m.remove(QStringLiteral("L:A")));
        EXPECT_EQ(removed.count(), 2);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:AA", "L:B", "L:c2", "L:c3"}));
        svtest::LogCapture log;
        EXPECT_FALSE(m.remove(QStringLiteral("L:none")));
        EXPECT_TRUE(HasLine(log.errors(), "ContentModel::remove : Invalid Id = L:none"));
        EXPECT_EQ(f.libraries(L"L"), (IContentManager::IdSet{L"L:AA", L"L:B"}));

        // A reset of the library resets the views and keeps the tree.
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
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
        ASSERT_EQ(orv::OrvApplication::Instance()->ActiveDocument(), nullptr);
        const QModelIndex c = t.model.index(QStringLiteral("L:c"));
        const QIcon icon = qvariant_cast<QIcon>(c.data(Qt::DecorationRole));
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(t.model.getItemIcon(c, 0).isNull());
        const QImage picture = icon.pixmap(128, 128).toImage();
        // The drawn picture: light grey inside, a darker cross through the middle.
        EXPECT_EQ(QColor(picture.pixel(64, 20)), QColor(0xe0, 0xe0, 0xe0));
        EXPECT_EQ(QColor(picture.pixel(64, 64)), QColor(0x90, 0x90, 0x90));
        EXPECT_FALSE(c.siblingAtColumn(1).data(Qt::DecorationRole).isValid());
        const QIcon libraryIcon =
            qvariant_cast<QIcon>(t.model.index(QStringLiteral("L")).data(Qt::DecorationRole));
        EXPECT_FALSE(libraryIcon.isNull());
        EXPECT_NE(libraryIcon.cacheKey(), icon.cacheKey());
    });
}

// --- sorting and filtering ------------------------------------------------------------------

TEST(ContentModelSortFilterTest, LibrariesStayAndSortFirstContentsFilterByKindAndName) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"Zeta");
        f.content(L"a", Content::MaterialType, L"Brick", L"textures/brick.png");
        f.content(L"b", Content::RoadType, L"Fabric");
        f.content(L"c", Content::FacadeType, L"Stone", L"", true);
        f.content(L"d", Content::MaterialType, L"Red", L"#ff0000");
        f.content(L"e", Content::InstancedModelType, L"Tree", L"tree.fbx");
        f.content(L"f", Content::BarrierType, L"Alpha");
        Tested t(f.manager.get());
        ContentModelSortFilter proxy;
        proxy.setSourceModel(&t.model);
        QAbstractItemModelTester proxyTester(&proxy,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        proxy.setDynamicSortFilter(true);
        proxy.sort(0, Qt::AscendingOrder);
        EXPECT_EQ(proxy.contentFilter(), ContentModel::AllFilter);
        EXPECT_EQ(proxy.filterStringType(), ContentModelSortFilter::LiteralString);

        using F = ContentModel::ContentFilter;
        const struct {
            int filter;
            const char* text;
            ContentModelSortFilter::FilterStringTypeFlag type;
            QStringList names;
        } cases[] = {
            {F::AllFilter,
             "",
             ContentModelSortFilter::LiteralString,
             {"Zeta", "Alpha", "Brick", "Fabric", "Red", "Stone", "Tree"}},
            {F::AllFilter,
             "bri",
             ContentModelSortFilter::LiteralString,
             {"Zeta", "Brick", "Fabric"}},
            {F::AllFilter, "b*k", ContentModelSortFilter::WildcardString, {"Zeta", "Brick"}},
            {F::AllFilter,
             "^(s|t)",
             ContentModelSortFilter::RegExpString,
             {"Zeta", "Stone", "Tree"}},
            {F::AllFilter, "(", ContentModelSortFilter::RegExpString, {"Zeta"}},
            {F::AllFilter, "b*k", ContentModelSortFilter::LiteralString, {"Zeta"}},
            {F::ColorsFilter, "", ContentModelSortFilter::LiteralString, {"Zeta", "Red"}},
            {F::TexturesFilter, "", ContentModelSortFilter::LiteralString, {"Zeta", "Brick"}},
            {F::ColorsFilter | F::TexturesFilter,
             "",
             ContentModelSortFilter::LiteralString,
             {"Zeta", "Red"}},
            {F::StylesFilter,
             "",
             ContentModelSortFilter::LiteralString,
             {"Zeta", "Alpha", "Fabric", "Stone"}},
            {F::ModelsFilter, "", ContentModelSortFilter::LiteralString, {"Zeta", "Tree"}},
            {F::FavoritesFilter, "", ContentModelSortFilter::LiteralString, {"Zeta", "Stone"}},
            {F::InUseFilter, "", ContentModelSortFilter::LiteralString, {"Zeta"}},
            {F::ModelsFilter | F::ColorsFilter,
             "r",
             ContentModelSortFilter::LiteralString,
             {"Zeta", "Red", "Tree"}},
        };
        for (const auto& c : cases) {
            proxy.setContentFilter(static_cast<F>(c.filter));
            proxy.setFilterString(QString::fromUtf8(c.text), c.type);
            EXPECT_EQ(proxy.filterString(), QString::fromUtf8(c.text));
            QStringList names;
            for (int row = 0; row < proxy.rowCount(); ++row)
                names.push_back(proxy.index(row, 0).data().toString());
            EXPECT_EQ(names, c.names) << c.filter << " '" << c.text << "' " << c.type;
        }

        // Indexes of the proxy are taken wherever the model takes an index.
        proxy.setContentFilter(F::AllFilter);
        proxy.setFilterString(QString(), ContentModelSortFilter::LiteralString);
        const QModelIndex zeta = proxy.index(0, 0);
        EXPECT_TRUE(t.model.isLibrary(zeta));
        EXPECT_EQ(t.model.data(proxy.index(1, 0), ContentModel::IdRole).toString(), "f");
        EXPECT_TRUE(t.model.copyItems(QModelIndexList{proxy.index(1, 0)}, zeta));
        EXPECT_EQ(f.contents(L"Zeta"), (IContentManager::IdSet{L"Zeta:f"}));
    });
}

// --- transfer --------------------------------------------------------------------------------

TEST(ContentTransferTest, DragDataByKindOfRow) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:brick", Content::MaterialType, L"Brick \"old\"", L"/data/brick.png");
        f.content(L"L:rel", Content::MaterialType, L"Rel", L"textures/rel.png");
        f.content(L"L:red", Content::MaterialType, L"Red", L"#ff0000");
        f.content(L"L:blue", Content::MaterialType, L"Blue", L"x0000FFFF");
        f.content(L"L:tree", Content::InstancedModelType, L"Tree", L"/models/tree.fbx");
        f.content(L"L:empty", Content::MaterialType, L"New", L"");
        f.content(L"L:road", Content::RoadType, L"Road");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        const auto at = [&](const char* id) { return m.index(QString::fromUtf8(id)); };
        const QString assets = fwtest::App().GetAssetsDataPath();
        const struct {
            QModelIndexList rows;
            QString ids;
            QString html;
            QList<QUrl> urls;
            QColor color;
        } cases[] = {
            {{at("L"), at("L:brick")},
             "L\nL:brick",
             "<a href=\"/data/brick.png\" title=\"Brick &quot;old&quot;\" />",
             {QUrl("file:///data/brick.png")},
             QColor()},
            {{at("L:red")}, "L:red", "#ff0000", {}, QColor(255, 0, 0)},
            {{at("L:red"), at("L:blue")},
             "L:red\nL:blue",
             "#ff0000<br />\n#0000ff",
             {},
             QColor(0, 0, 255)},
            {{at("L:tree"), at("L:empty"), at("L:road")},
             "L:tree\nL:empty\nL:road",
             "<a href=\"/models/tree.fbx\" title=\"Tree\" />",
             {QUrl("file:///models/tree.fbx")},
             QColor()},
            {{at("L:rel")},
             "L:rel",
             "<a href=\"" + (assets + "textures/rel.png").toHtmlEscaped() + "\" title=\"Rel\" />",
             {QUrl::fromLocalFile(assets + "textures/rel.png")},
             QColor()},
            {{at("L:red").siblingAtColumn(1)}, "", "", {}, QColor()},
        };
        EXPECT_EQ(m.mimeTypes(), (QStringList{"text/plain", "application/x-grovelet-content-id"}));
        EXPECT_EQ(m.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
        for (const auto& c : cases) {
            std::unique_ptr<QMimeData> data(m.mimeData(c.rows));
            ASSERT_TRUE(data->hasFormat("application/x-grovelet-content-id"));
            EXPECT_EQ(QString::fromUtf8(data->data("application/x-grovelet-content-id")), c.ids);
            EXPECT_EQ(data->hasText(), !c.ids.isEmpty());
            EXPECT_EQ(data->text(), c.ids);
            EXPECT_EQ(data->hasHtml(), !c.html.isEmpty());
            EXPECT_EQ(data->html(), c.html);
            EXPECT_EQ(data->urls(), c.urls);
            EXPECT_EQ(data->hasColor(), c.color.isValid());
            if (c.color.isValid()) {
                EXPECT_EQ(qvariant_cast<QColor>(data->colorData()), c.color);
            }
        }
    });
}

// Drops that do nothing: on a read-only library, without either format, on column 1, an
// unknown action, between content rows, and the ignore action (true).
TEST(ContentTransferTest, RefusedAndIgnoredDrops) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:c", Content::RoadType, L"Road");
        f.content(L"d", Content::RoadType, L"Other");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        const QModelIndex lib = m.index(QStringLiteral("L"));
        QMimeData ids;
        ids.setData("application/x-grovelet-content-id", "d");
        QMimeData bogus;
        bogus.setData("application/x-grovelet-content-id", "none\nA:..");
        QMimeData html;
        html.setHtml(QStringLiteral("<b>d</b>"));
        const IContentManager::IdSet before = f.contents(L"L");
        const struct {
            const QMimeData* data;
            Qt::DropAction action;
            int row;
            int column;
            QModelIndex parent;
            bool result;
            bool warns;
        } cases[] = {
            {&bogus, Qt::IgnoreAction, -1, 0, lib, true, false},
            {&ids, Qt::IgnoreAction, 0, 0, lib, true, false},
            {&html, Qt::CopyAction, -1, 0, lib, false, false},
            {&ids, Qt::CopyAction, -1, 1, lib, false, false},
            {&ids, Qt::LinkAction, -1, 0, lib, false, false},
            {&ids, Qt::CopyAction, 0, 0, lib, false, true}, // onto the content row
            {&bogus, Qt::CopyAction, -1, 0, lib, false, false},
        };
        for (const auto& c : cases) {
            svtest::LogCapture log;
            EXPECT_EQ(m.dropMimeData(c.data, c.action, c.row, c.column, c.parent), c.result);
            EXPECT_EQ(HasLine(log.warnings(),
                              "ContentModel::dropMimeData : Drop on a non-library content item."),
                      c.warns);
            EXPECT_EQ(f.contents(L"L"), before);
        }
        orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
        ContentModel shipped(&legacy);
        EXPECT_FALSE(shipped.dropMimeData(&ids, Qt::CopyAction, -1, 0, QModelIndex()));
        EXPECT_FALSE(shipped.dropMimeData(&ids, Qt::IgnoreAction, -1, 0, QModelIndex()));
        // A drop onto a library row copies into that library; plain text serves as well.
        QMimeData text;
        text.setText(QStringLiteral("d"));
        EXPECT_TRUE(m.dropMimeData(&text, Qt::CopyAction, lib.row(), 0, QModelIndex()));
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:c", L"L:d"}));
    });
}

TEST(ContentTransferTest, CopiesIntoTheOwnLibraryGetNewIdsAndNames) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:X", Content::MaterialType, L"Brick", L"#ff0000", true);
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        const QModelIndex lib = m.index(QStringLiteral("L"));
        ASSERT_TRUE(m.copyItems(QModelIndexList{m.index(QStringLiteral("L:X"))}, lib));
        ASSERT_TRUE(m.copyItems(QModelIndexList{m.index(QStringLiteral("L:X"))}, lib));
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:X", L"L:X-0", L"L:X-1"}));
        EXPECT_EQ(f.nameOf(L"L:X-0"), L"Brick - Copy");
        EXPECT_EQ(f.nameOf(L"L:X-1"), L"Brick - Copy (2)");
        const auto* copy = dynamic_cast<const orv::Material*>(f.manager->getContent(L"L:X-1"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->colorOrTexture, L"#ff0000");
        EXPECT_EQ(copy->properties.count(L"favorite"), 1u);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:X", "L:X-0", "L:X-1"}));
    });
}

// Copies made in one go see the names of the copies made before them.
TEST(ContentTransferTest, CopiesMadeTogetherGetDistinctNames) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.lib(L"M");
        f.content(L"L:X", Content::MaterialType, L"Brick", L"#ff0000", true);
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        const QModelIndex source = m.index(QStringLiteral("L:X"));
        ASSERT_TRUE(m.copyItems(QModelIndexList{source, source, source}, m.index("M")));
        EXPECT_EQ(f.contents(L"M"), (IContentManager::IdSet{L"M:X", L"M:X-0", L"M:X-1"}));
        EXPECT_EQ(f.nameOf(L"M:X"), L"Brick");
        EXPECT_EQ(f.nameOf(L"M:X-0"), L"Brick - Copy");
        EXPECT_EQ(f.nameOf(L"M:X-1"), L"Brick - Copy (2)");
    });
}

TEST(ContentTransferTest, LibraryCopyIsMadeTopDownInListingOrder) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"S");
        f.lib(L"S:A");
        f.lib(L"S:B");
        f.content(L"S:A:deep", Content::RoadType, L"Deep");
        f.content(L"S:c1", Content::RoadType, L"c1");
        f.content(L"S:c2", Content::RoadType, L"c2");
        f.content(L"S:c3", Content::RoadType, L"c3");
        f.lib(L"T");
        Tested t(f.manager.get());
        Recorder recorder(*f.manager);
        QMimeData data;
        data.setData("application/x-grovelet-content-id", "S\n");
        ASSERT_TRUE(
            t.model.dropMimeData(&data, Qt::CopyAction, -1, 0, t.model.index(QStringLiteral("T"))));
        EXPECT_EQ(recorder.lines,
                  (std::vector<std::wstring>{L"+l T:S", L"+l T:S:A", L"+c T:S:A:deep", L"+l T:S:B",
                                             L"+c T:S:c1", L"+c T:S:c2", L"+c T:S:c3"}));
        EXPECT_EQ(Tree(t.model),
                  (QStringList{"S", "S:A", "S:A:deep", "S:B", "S:c1", "S:c2", "S:c3", "T", "T:S",
                               "T:S:A", "T:S:A:deep", "T:S:B", "T:S:c1", "T:S:c2", "T:S:c3"}));
        EXPECT_EQ(f.nameOf(L"T:S:c1"), L"c1");
    });
}

TEST(ContentTransferTest, LibraryIntoItselfOrItsDescendantIsRefusedBeforeAnythingIsCopied) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"S");
        f.lib(L"S:A");
        f.lib(L"S:A:B");
        f.content(L"c", Content::RoadType, L"c");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        Recorder recorder(*f.manager);
        const struct {
            const char* target;
            bool warns;
        } cases[] = {{"S", false}, {"S:A", true}, {"S:A:B", true}};
        for (const auto& c : cases) {
            svtest::LogCapture log;
            EXPECT_FALSE(m.copyItems(
                QModelIndexList{m.index(QStringLiteral("c")), m.index(QStringLiteral("S"))},
                m.index(QString::fromUtf8(c.target))));
            EXPECT_FALSE(m.moveItems(QModelIndexList{m.index(QStringLiteral("S"))},
                                     m.index(QString::fromUtf8(c.target))));
            EXPECT_EQ(log.warnings().size(), c.warns ? 2u : 0u) << c.target;
        }
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_EQ(Tree(m), (QStringList{"S", "S:A", "S:A:B", "c"}));
    });
}

TEST(ContentTransferTest, MoveOntoTheOwnLibraryChangesNothingAndElsewhereMoves) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.lib(L"M");
        f.content(L"L:x", Content::RoadType, L"Brick");
        f.content(L"L:y", Content::RoadType, L"Stone");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        Recorder recorder(*f.manager);
        EXPECT_TRUE(m.moveItems(QModelIndexList{m.index(QStringLiteral("L:x"))},
                                m.index(QStringLiteral("L"))));
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:x", L"L:y"}));
        EXPECT_EQ(f.nameOf(L"L:x"), L"Brick");

        QMimeData data;
        data.setData("application/x-grovelet-content-id", "L:x\nL:y");
        ASSERT_TRUE(m.dropMimeData(&data, Qt::MoveAction, -1, 0, m.index(QStringLiteral("M"))));
        EXPECT_TRUE(f.contents(L"L").empty());
        EXPECT_EQ(f.contents(L"M"), (IContentManager::IdSet{L"M:x", L"M:y"}));
        EXPECT_EQ(f.nameOf(L"M:x"), L"Brick");
        EXPECT_EQ(Tree(m), (QStringList{"L", "M", "M:x", "M:y"}));
    });
}

// Removing a content fails: a move keeps its copies and every source.
class StickyLibrary : public ContentManager {
public:
    using ContentManager::ContentManager;
    bool removeContent(const std::wstring&) override { return false; }
};

TEST(ContentTransferTest, FailedFirstRemovalKeepsCopiesAndSources) {
    fwtest::RunIsolated([] {
        fwtest::App();
        svtest::TempDir dir("content-model");
        StickyLibrary library(dir.wsub("lib"));
        ASSERT_TRUE(library.createLibrary(L"L"));
        ASSERT_TRUE(library.createLibrary(L"M"));
        for (const wchar_t* id : {L"L:a", L"L:b"})
            ASSERT_TRUE(library.saveContent(*Content::Create(Content::RoadType, id, L"n")));
        Tested t(&library);
        ContentModel& m = t.model;
        svtest::LogCapture log;
        EXPECT_FALSE(m.moveItems(
            QModelIndexList{m.index(QStringLiteral("L:a")), m.index(QStringLiteral("L:b"))},
            m.index(QStringLiteral("M"))));
        EXPECT_TRUE(HasLine(log.errors(),
                            "ContentModel::moveItems : Failed to remove original item "
                            "that was copied.  Id = L:a"));
        EXPECT_EQ(Tree(m), (QStringList{"L", "L:a", "L:b", "M", "M:a", "M:b"}));
    });
}

TEST(ContentTransferTest, ClipboardDataPastedIntoAnotherLibraryCopiesTheContents) {
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.lib(L"M");
        f.content(L"L:red", Content::MaterialType, L"Red", L"#ff0000");
        f.content(L"L:tree", Content::InstancedModelType, L"Tree", L"/models/tree.fbx");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->setMimeData(
            m.mimeData({m.index(QStringLiteral("L:red")), m.index(QStringLiteral("L:tree"))}));
        const QMimeData* pasted = clipboard->mimeData();
        ASSERT_NE(pasted, nullptr);
        ASSERT_TRUE(m.dropMimeData(pasted, Qt::CopyAction, -1, 0, m.index(QStringLiteral("M"))));
        EXPECT_EQ(f.contents(L"M"), (IContentManager::IdSet{L"M:red", L"M:tree"}));
        EXPECT_EQ(f.nameOf(L"M:red"), L"Red");
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:red", L"L:tree"}));
        clipboard->clear();
    });
}

TEST(ContentTransferTest, WithoutAnApplicationObjectNothingCrashes) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        svtest::WidgetApp<QApplication>();
        ASSERT_EQ(orv::OrvApplication::Instance(), nullptr);
        svtest::TempDir dir("content-model");
        ContentManager library(dir.wsub("lib"));
        ASSERT_TRUE(library.createLibrary(L"L"));
        auto texture = Content::Create(Content::MaterialType, L"L:t", L"T");
        static_cast<orv::Material&>(*texture).colorOrTexture = L"textures/t.png";
        ASSERT_TRUE(library.saveContent(*texture));
        ContentModel m(&library);
        const QModelIndex t = m.index(QStringLiteral("L:t"));
        EXPECT_TRUE(m.getItemIcon(t, 0).isNull());
        EXPECT_FALSE(qvariant_cast<QIcon>(t.data(Qt::DecorationRole)).isNull());
        std::unique_ptr<QMimeData> data(m.mimeData({t}));
        EXPECT_EQ(data->html(), "<a href=\"textures/t.png\" title=\"T\" />");
    });
}

// The previews of the styles: a blue picture for every style.
class BlueUi : public orv::TownweaveUIWrapper {
public:
    QString ChooseMaterial(const QString&) override { return QString(); }
    QString ChooseStyleForClass(const QString&, const QString&) override { return QString(); }
    QString ChooseStyleForClassValue(const QString&, const QString&) override { return QString(); }
    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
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
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        svtest::TempDir city("content-city");
        const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        svtest::WriteText(city.sub("styles/CatalogCollection.xml"),
                          header + "<collection version=\"1\">\n  <catalog type=\"Road\" "
                                   "path=\"roads/Main.xml\"/>\n</collection>\n");
        svtest::WriteText(city.sub("styles/roads/Main.xml"),
                          header +
                              "<catalog version=\"1\" type=\"Road\" id=\"Main\" name=\"Main\">\n"
                              "  <style id=\"Avenue\" name=\"Avenue\"/>\n</catalog>\n");
        BlueUi ui;
        orv::TownweaveUIWrapper::SetInstance(&ui);
        {
            CityDocument document;
            document.city = std::make_shared<FolderCity>(svtest::WidenUtf8(city.path()));
            app.active = &document;
            svtest::TempDir dir("content-model");
            ContentManager library(dir.wsub("lib"));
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
            EXPECT_TRUE(m.getItemIcon(avenue, 1).isNull());
            EXPECT_TRUE(m.getItemIcon(m.index(QStringLiteral("Main:Lane")), 0).isNull());
            const QIcon none =
                qvariant_cast<QIcon>(m.index(QStringLiteral("Main:Lane")).data(Qt::DecorationRole));
            EXPECT_NE(QColor(none.pixmap(128, 128).toImage().pixel(64, 20)), QColor(Qt::blue));
            app.active = nullptr;
            document.ResetStyleModel();
        }
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
        orv::TownweaveUIWrapper::SetInstance(nullptr);
    });
}

} // namespace content_model_test
