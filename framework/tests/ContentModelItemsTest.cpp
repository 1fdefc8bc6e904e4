// The node tree of the content browser's model over real content-library folders. Each test runs in
// a process of its own, which makes the application object (fwtest::RunIsolated).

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

namespace content_model_items_test {

using namespace content_model_support;

// --- the node tree ---------------------------------------------------------------------------

TEST(ContentModelItems, LibraryNodeBuildsItsSubtreeInListingOrder) {
    fwtest::RunIsolated([] {
        // B is made before A, so the order checked below has to come from the listing and not from
        // the order of creation.
        Folder f;
        f.lib(L"B");
        f.lib(L"A");
        f.lib(L"A:C");
        f.content(L"A:x", Content::RoadType, L"x");
        // An empty id stands for the top of the tree, so the children are the top-level libraries
        // A and B. A:C shows up only below A.
        orv::LibraryItem root(f.manager.get(), QString(), nullptr);
        ASSERT_EQ(root.childCount(), 2);
        EXPECT_EQ(root.child(0)->id(), "A");
        EXPECT_EQ(root.child(1)->id(), "B");
        auto* a = dynamic_cast<orv::LibraryItem*>(root.child(0));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->childCount(), 2);
        // Both kinds of child share one row sequence with libraries first: A:C takes row 0 and the
        // content A:x row 1. childCount is therefore 2 while childLibraryCount is 1.
        EXPECT_EQ(a->childLibraryCount(), 1);
        EXPECT_EQ(a->child(0)->id(), "A:C");
        EXPECT_TRUE(a->child(0)->isLibrary());
        EXPECT_EQ(a->child(1)->id(), "A:x");
        EXPECT_FALSE(a->child(1)->isLibrary());
        EXPECT_EQ(a->child(1)->index(), 1);
        EXPECT_EQ(a->child(1)->parent(), a);
        EXPECT_EQ(static_cast<orv::LibraryItem*>(a->child(0))->childCount(), 0);
        // With no parent to be counted in, the root reports row 0.
        EXPECT_EQ(root.index(), 0);
        EXPECT_EQ(root.name(), QString());
        // A has rows 0 and 1, so 2 is the first row past the end. Rows out of range give null.
        EXPECT_EQ(a->child(2), nullptr);
        EXPECT_EQ(a->child(-1), nullptr);

        // This library was never made in the folder, so its name can come only from the id. The id
        // is split at the colon before the percent code is decoded: "B%3Ac" becomes "B:c".
        // Decoding first would leave just "c".
        orv::LibraryItem named(f.manager.get(), QStringLiteral("A:B%3Ac"), nullptr);
        EXPECT_EQ(named.name(), "B:c");
        EXPECT_EQ(a->child(1)->type(), Content::RoadType);
        // Libraries have no content type and answer -1.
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
        // The cases run in order on the same node, so each accepted insert moves the limits for
        // the next. A starts with one library and one content. A library may go at rows 0 to
        // childLibraryCount, a content at childLibraryCount to childCount. That is why content row
        // 3 is refused while there are two children and accepted once {false, 1} has made it
        // three.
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
            // The same two ids go in twice, and neither is in the folder: an insert is judged here
            // by its row alone.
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
        // Two children plus four accepted inserts make six, so row 6 is just past the end.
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
        // A:fav is listed first although it was added second and its name, Stone, sorts after
        // Brick. The checks below depend on this order.
        ASSERT_EQ(fav->id(), "A:fav");
        // Made after the folder is filled, so its lines hold only what the calls below cause.
        Recorder recorder(*f.manager);
        EXPECT_FALSE(plain->setName(QStringLiteral("Brick")));
        // Unlike the calls around it, this one asks for a real change: a library node refuses any
        // new name.
        EXPECT_FALSE(a.setName(QStringLiteral("New")));
        EXPECT_FALSE(fav->setAsFavorite(true));
        EXPECT_FALSE(plain->setAsFavorite(false));
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_TRUE(plain->setName(QStringLiteral("Clay")));
        EXPECT_TRUE(plain->setAsFavorite(true));
        EXPECT_TRUE(fav->setAsFavorite(false));
        // One line for each accepted change, in call order. A rename and a favourite change are
        // reported alike.
        EXPECT_EQ(recorder.lines,
                  (std::vector<std::wstring>{L"~c A:plain", L"~c A:plain", L"~c A:fav"}));
        EXPECT_EQ(plain->name(), "Clay");
        EXPECT_TRUE(plain->isFavorite());
        EXPECT_FALSE(fav->isFavorite());

        // Read-only: nothing is asked of the library.
        orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
        orv::ContentItem shipped(&legacy, QStringLiteral("Colors:Gray40"), nullptr);
        // The name shows that the item was found, so the refusals below don't come from missing
        // content.
        EXPECT_EQ(shipped.name(), "Gray 40 %");
        // Both values are refused, and one of them must differ from the current state, so this is
        // more than the no-change case above.
        EXPECT_FALSE(shipped.setAsFavorite(true));
        EXPECT_FALSE(shipped.setAsFavorite(false));
        EXPECT_FALSE(shipped.setName(QStringLiteral("Other")));
    });
}

TEST(ContentModelItems, RefusedIdIsLoggedAndKept) {
    fwtest::RunIsolated([] {
        Folder f;
        svtest::LogCapture log;
        // The constructor logs a bad id but still keeps it, whereas setId below logs it and leaves
        // the former id in place.
        orv::ContentItem item(f.manager.get(), QStringLiteral("A:.."), nullptr);
        EXPECT_EQ(item.id(), "A:..");
        EXPECT_TRUE(
            HasLine(log.errors(), "AContentModelItem : Invalid Content ID specified = 'A:..'"));
        orv::ContentItem good(f.manager.get(), QStringLiteral("A:b"), nullptr);
        good.setId(QStringLiteral("A/b"));
        EXPECT_EQ(good.id(), "A:b");
        EXPECT_TRUE(
            HasLine(log.errors(), "AContentModelItem::setId : Invalid Content ID specified = A/b"));
        // A well-formed id is accepted even though the folder has no such content. The item then
        // has null content, type -1 and an empty name.
        good.setId(QStringLiteral("A:c"));
        EXPECT_EQ(good.id(), "A:c");
        EXPECT_EQ(good.content(), nullptr);
        EXPECT_EQ(good.type(), -1);
        EXPECT_EQ(good.name(), QString());
    });
}

} // namespace content_model_items_test
