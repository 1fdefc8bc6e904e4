// The content browser's sort-filter proxy over real content-library folders, with Qt's model
// tester attached. Each test runs in a process of its own, which makes the application object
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

namespace content_model_sort_filter_test {

using namespace content_model_support;

// --- sorting and filtering ------------------------------------------------------------------

TEST(ContentModelSortFilterTest, LibrariesStayAndSortFirstContentsFilterByKindAndName) {
    // The six root contents get ids a to f in an order unlike that of their names, so a proxy
    // sorting by id would put Brick before Alpha and fail. The folder is declared before the model
    // because the model goes on using its manager.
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
        // A second tester watches the proxy, next to the one that Tested puts on the source model,
        // so a wrong row signal sent while filtering ends the test as well.
        QAbstractItemModelTester proxyTester(&proxy,
                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        // With dynamic sorting on, rows that a later filter lets back in take their sorted place
        // without another call of sort.
        proxy.setDynamicSortFilter(true);
        proxy.sort(0, Qt::AscendingOrder);
        EXPECT_EQ(proxy.contentFilter(), ContentModel::AllFilter);
        EXPECT_EQ(proxy.filterStringType(), ContentModelSortFilter::LiteralString);

        using F = ContentModel::ContentFilter;
        // Zeta heads each expected list, even where it does not match the text, because libraries
        // pass both filters. Matching ignores case: "bri" finds Brick and also Fabric, while the
        // wildcard b*k drops Fabric, which has no k. Taken literally, b*k is searched with its
        // asterisk and finds no content. "(" is not a valid regular expression, and then no
        // content passes.
        const struct {
            // Kept as an int so that a row can join several filter bits with |; the loop casts the
            // result back to the enum type.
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
            // One proxy goes through all the cases, so each step also tests the move from the
            // filter before it. Between these two calls the new kinds are in force with the old
            // text.
            proxy.setContentFilter(static_cast<F>(c.filter));
            proxy.setFilterString(QString::fromUtf8(c.text), c.type);
            EXPECT_EQ(proxy.filterString(), QString::fromUtf8(c.text));
            QStringList names;
            for (int row = 0; row < proxy.rowCount(); ++row)
                names.push_back(proxy.index(row, 0).data().toString());
            // Comparing the lists covers the order of the names too, so one check serves both the
            // filter and the sort.
            EXPECT_EQ(names, c.names) << c.filter << " '" << c.text << "' " << c.type;
        }

        // Indexes of the proxy are taken wherever the model takes an index.
        proxy.setContentFilter(F::AllFilter);
        // With both filters open the order of the first case is back, and the row numbers below
        // rely on it: Zeta is row 0 and Alpha row 1.
        proxy.setFilterString(QString(), ContentModelSortFilter::LiteralString);
        const QModelIndex zeta = proxy.index(0, 0);
        EXPECT_TRUE(t.model.isLibrary(zeta));
        EXPECT_EQ(t.model.data(proxy.index(1, 0), ContentModel::IdRole).toString(), "f");
        // Both the copied item and the target are proxy indexes here. The copy keeps its own id
        // part and gets the library as prefix, which turns f into Zeta:f.
        EXPECT_TRUE(t.model.copyItems(QModelIndexList{proxy.index(1, 0)}, zeta));
        EXPECT_EQ(f.contents(L"Zeta"), (IContentManager::IdSet{L"Zeta:f"}));
    });
}

} // namespace content_model_sort_filter_test
