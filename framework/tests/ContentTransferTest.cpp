// Drag data, drops, copies and moves of the content browser's model over real content-library
// folders, with Qt's model tester attached throughout. Each test runs in a process of its own,
// which makes the application object (fwtest::RunIsolated).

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

namespace content_transfer_test {

using namespace content_model_support;

// --- transfer --------------------------------------------------------------------------------

TEST(ContentTransferTest, DragDataByKindOfRow) {
    // Rows turn into drag formats by kind. A row's id goes into the private format and the plain
    // text, one per line. A material with a colour adds that colour, and a content whose texture
    // or model is a file adds a link and a URL. A library, a road and a material with an empty
    // texture give an id alone.
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        // The quotes in the name have to be escaped in the link's title attribute, where a bare
        // quote would end the attribute early.
        f.content(L"L:brick", Content::MaterialType, L"Brick \"old\"", L"/data/brick.png");
        f.content(L"L:rel", Content::MaterialType, L"Rel", L"textures/rel.png");
        f.content(L"L:red", Content::MaterialType, L"Red", L"#ff0000");
        // A second way of writing a colour: the drag data is expected to give it as #0000ff, in
        // the same form as the one stored with a hash sign.
        f.content(L"L:blue", Content::MaterialType, L"Blue", L"x0000FFFF");
        f.content(L"L:tree", Content::InstancedModelType, L"Tree", L"/models/tree.fbx");
        f.content(L"L:empty", Content::MaterialType, L"New", L"");
        f.content(L"L:road", Content::RoadType, L"Road");
        // The model gets a bare pointer to the folder's manager. Locals are destroyed in reverse
        // order, so declaring f first keeps the manager alive until t is gone.
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        const auto at = [&](const char* id) { return m.index(QString::fromUtf8(id)); };
        // Relative texture paths are expected to be resolved against this folder. The expected
        // values join the two strings with no separator between them, so they hold only if the
        // model joins them the same way.
        const QString assets = fwtest::App().GetAssetsDataPath();
        // Two colours dragged together both appear in the HTML, joined by a line break, but the
        // data carries a single colour and the last row wins: red then blue gives QColor(0, 0,
        // 255). The closing case passes the red content's index in column 1, which contributes
        // nothing.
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
        // List equality compares order too, so plain text has to come first.
        EXPECT_EQ(m.mimeTypes(), (QStringList{"text/plain", "application/x-grovelet-content-id"}));
        EXPECT_EQ(m.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
        for (const auto& c : cases) {
            // mimeData returns a new object that belongs to the caller, here the unique_ptr.
            std::unique_ptr<QMimeData> data(m.mimeData(c.rows));
            // The private format is present even when no row gave an id, as in the last case,
            // while plain text is then left out.
            ASSERT_TRUE(data->hasFormat("application/x-grovelet-content-id"));
            EXPECT_EQ(QString::fromUtf8(data->data("application/x-grovelet-content-id")), c.ids);
            EXPECT_EQ(data->hasText(), !c.ids.isEmpty());
            EXPECT_EQ(data->text(), c.ids);
            EXPECT_EQ(data->hasHtml(), !c.html.isEmpty());
            EXPECT_EQ(data->html(), c.html);
            EXPECT_EQ(data->urls(), c.urls);
            EXPECT_EQ(data->hasColor(), c.color.isValid());
            // An invalid QColor in the table means that no colour is expected, so the stored
            // colour is read just for the cases that have one.
            if (c.color.isValid()) {
                EXPECT_EQ(qvariant_cast<QColor>(data->colorData()), c.color);
            }
        }
    });
}

// Drops that do nothing: on a read-only library, without either format, on column 1, an
// unknown action, between content rows, and the ignore action (true).
TEST(ContentTransferTest, RefusedAndIgnoredDrops) {
    // The same call is repeated with one thing wrong at a time, and the library's contents are
    // compared with a snapshot after each, so a drop that reports failure but still copies is
    // caught as well.
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"L");
        f.content(L"L:c", Content::RoadType, L"Road");
        f.content(L"d", Content::RoadType, L"Other");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        const QModelIndex lib = m.index(QStringLiteral("L"));
        QMimeData ids;
        // This names the content at the top level, a valid source, so the refusals of this data
        // come from the target, the column or the action.
        ids.setData("application/x-grovelet-content-id", "d");
        QMimeData bogus;
        // Neither line is the id of an item in this folder. A copy of it fails without the
        // non-library warning, and the ignore action succeeds because the ids do not matter to it.
        bogus.setData("application/x-grovelet-content-id", "none\nA:..");
        QMimeData html;
        html.setHtml(QStringLiteral("<b>d</b>"));
        const IContentManager::IdSet before = f.contents(L"L");
        const struct {
            const QMimeData* data;
            Qt::DropAction action;
            // With row -1 the drop is on the parent itself. With row 0 it is on the parent's first
            // child, here the content L:c, which cannot hold anything.
            int row;
            int column;
            QModelIndex parent;
            bool result;
            // Only the copy onto a content row is expected to log the warning; the same row with
            // the ignore action is accepted silently.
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
            // A fresh capture for each case keeps an earlier case's warning from being counted
            // again.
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
        // On a read-only library even the ignore action returns false, unlike on the writable one
        // above, so being read-only outweighs the action.
        EXPECT_FALSE(shipped.dropMimeData(&ids, Qt::IgnoreAction, -1, 0, QModelIndex()));
        // A drop onto a library row copies into that library; plain text serves as well.
        QMimeData text;
        text.setText(QStringLiteral("d"));
        // An invalid parent is the root, so lib.row() picks the top-level row of L as the target.
        // The content d then arrives as L:d.
        EXPECT_TRUE(m.dropMimeData(&text, Qt::CopyAction, lib.row(), 0, QModelIndex()));
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:c", L"L:d"}));
    });
}

// The id and the name are made unique separately. L:X is taken, so the first copy becomes L:X-0,
// named "Brick - Copy"; the second call finds both taken and makes L:X-1, named "Brick - Copy
// (2)". Id suffixes start at 0, while the number in the name starts at 2.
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
        // The copy must still be a Material with its own fields and properties, not just a content
        // with the right id and name, hence the cast and the checks of colour and favourite.
        const auto* copy = dynamic_cast<const orv::Material*>(f.manager->getContent(L"L:X-1"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->colorOrTexture, L"#ff0000");
        EXPECT_EQ(copy->properties.count(L"favorite"), 1u);
        EXPECT_EQ(ChildIds(m, lib), (QStringList{"L:X", "L:X-0", "L:X-1"}));
    });
}

// Copies made in one go see the names of the copies made before them.
TEST(ContentTransferTest, CopiesMadeTogetherGetDistinctNames) {
    // One source listed three times goes into a library where its id and name are free. The first
    // copy therefore keeps both, and the suffixes start with the second: M:X, M:X-0, M:X-1. Names
    // looked up only once before copying would clash here.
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
        // Attached after the folder is filled, so it records just the changes made by the drop.
        Recorder recorder(*f.manager);
        QMimeData data;
        // The trailing line break leaves an empty last entry, which must not make the drop fail.
        data.setData("application/x-grovelet-content-id", "S\n");
        ASSERT_TRUE(
            t.model.dropMimeData(&data, Qt::CopyAction, -1, 0, t.model.index(QStringLiteral("T"))));
        // A library has to exist before anything can be put into it, so T:S comes first and T:S:A
        // comes before T:S:A:deep. Within a library the inner libraries, with their contents, come
        // before the library's own contents.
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
    // Copying a library into its own subtree would keep meeting the copies just made, so the
    // target is checked against the sources first.
    fwtest::RunIsolated([] {
        Folder f;
        f.lib(L"S");
        f.lib(L"S:A");
        f.lib(L"S:A:B");
        f.content(L"c", Content::RoadType, L"c");
        Tested t(f.manager.get());
        ContentModel& m = t.model;
        Recorder recorder(*f.manager);
        // S as its own target is refused silently, while a target below S is refused with a
        // warning.
        const struct {
            const char* target;
            bool warns;
        } cases[] = {{"S", false}, {"S:A", true}, {"S:A:B", true}};
        for (const auto& c : cases) {
            svtest::LogCapture log;
            // The content c comes first in the selection and could be copied by itself. That
            // nothing is recorded below shows that the whole selection is checked before the first
            // copy.
            EXPECT_FALSE(m.copyItems(
                QModelIndexList{m.index(QStringLiteral("c")), m.index(QStringLiteral("S"))},
                m.index(QString::fromUtf8(c.target))));
            EXPECT_FALSE(m.moveItems(QModelIndexList{m.index(QStringLiteral("S"))},
                                     m.index(QString::fromUtf8(c.target))));
            // One warning comes from the copy and one from the move, which makes two for a target
            // below S.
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
        // The move succeeds without a single change. Carried out as copy and remove, it would have
        // turned L:x into L:x-0 named "Brick - Copy".
        EXPECT_TRUE(m.moveItems(QModelIndexList{m.index(QStringLiteral("L:x"))},
                                m.index(QStringLiteral("L"))));
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:x", L"L:y"}));
        EXPECT_EQ(f.nameOf(L"L:x"), L"Brick");

        QMimeData data;
        data.setData("application/x-grovelet-content-id", "L:x\nL:y");
        ASSERT_TRUE(m.dropMimeData(&data, Qt::MoveAction, -1, 0, m.index(QStringLiteral("M"))));
        // Both ids were free in M, so the contents keep their names there and only the library
        // part of the id changes.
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
    // Saving and creating still go through the base class, so the copies of a move are really
    // written and only the removal step fails.
    bool removeContent(const std::wstring&) override { return false; }
};

TEST(ContentTransferTest, FailedFirstRemovalKeepsCopiesAndSources) {
    fwtest::RunIsolated([] {
        fwtest::App();
        // The test cannot use Folder, since it needs its own manager class. The directory is
        // declared before the library so that it is removed after the library is gone.
        svtest::TempDir dir("content-model");
        StickyLibrary library(dir.wsub("lib"));
        ASSERT_TRUE(library.createLibrary(L"L"));
        ASSERT_TRUE(library.createLibrary(L"M"));
        for (const wchar_t* id : {L"L:a", L"L:b"})
            ASSERT_TRUE(library.saveContent(*Content::Create(Content::RoadType, id, L"n")));
        Tested t(&library);
        ContentModel& m = t.model;
        svtest::LogCapture log;
        // M:b is there at the end although removing L:a failed, so the failure neither stops nor
        // undoes the copying. The result is duplicates rather than lost contents.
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
        // The clipboard takes ownership of the data, so it is not held in a unique_ptr here.
        clipboard->setMimeData(
            m.mimeData({m.index(QStringLiteral("L:red")), m.index(QStringLiteral("L:tree"))}));
        const QMimeData* pasted = clipboard->mimeData();
        ASSERT_NE(pasted, nullptr);
        ASSERT_TRUE(m.dropMimeData(pasted, Qt::CopyAction, -1, 0, m.index(QStringLiteral("M"))));
        EXPECT_EQ(f.contents(L"M"), (IContentManager::IdSet{L"M:red", L"M:tree"}));
        EXPECT_EQ(f.nameOf(L"M:red"), L"Red");
        EXPECT_EQ(f.contents(L"L"), (IContentManager::IdSet{L"L:red", L"L:tree"}));
        // The pasted data belongs to the clipboard, so clearing comes after its last use.
        clipboard->clear();
    });
}

TEST(ContentTransferTest, WithoutAnApplicationObjectNothingCrashes) {
    fwtest::RunIsolated([] {
        // The framework's application object is replaced by a plain QApplication. Qt can still
        // make icons and pixmaps, but OrvApplication::Instance() is null and there is no assets
        // folder to ask for.
        svtest::DestroyWidgetApp();
        svtest::WidgetApp<QApplication>();
        ASSERT_EQ(orv::OrvApplication::Instance(), nullptr);
        svtest::TempDir dir("content-model");
        ContentManager library(dir.wsub("lib"));
        ASSERT_TRUE(library.createLibrary(L"L"));
        auto texture = Content::Create(Content::MaterialType, L"L:t", L"T");
        // The cast holds because the content was created as a MaterialType.
        static_cast<orv::Material&>(*texture).colorOrTexture = L"textures/t.png";
        ASSERT_TRUE(library.saveContent(*texture));
        ContentModel m(&library);
        const QModelIndex t = m.index(QStringLiteral("L:t"));
        // The preview icon cannot be made here, but the decoration role must still give the view
        // something to draw.
        EXPECT_TRUE(m.getItemIcon(t, 0).isNull());
        EXPECT_FALSE(qvariant_cast<QIcon>(t.data(Qt::DecorationRole)).isNull());
        std::unique_ptr<QMimeData> data(m.mimeData({t}));
        // With no assets folder to resolve against, the relative path goes into the link as it is
        // stored.
        EXPECT_EQ(data->html(), "<a href=\"textures/t.png\" title=\"T\" />");
    });
}

// The previews of the styles: a blue picture for every style.

} // namespace content_transfer_test
