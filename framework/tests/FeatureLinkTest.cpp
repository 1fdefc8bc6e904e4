#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "LinkTemplate.h"
#include "UrlRecorder.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/Database.h"
#include "svframework/FeatureLink.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svtest/TempDir.h"

namespace feature_link_test {

using fwtest::CityDocument;
using fwtest::DocumentApp;

// A model whose data folder the test chooses, or one opened from a file.
class TestCity : public orv::ModelCity {
public:
    QString folder;
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
    QString GetCityDataFolder() const override {
        return folder.isNull() ? ModelCity::GetCityDataFolder() : folder;
    }
};

TEST(FeatureLinkTest, PlaceholdersPairUpFromTheLeft) {
    const std::map<QString, QString> row = {
        {"ID", "42"}, {"A", "1"}, {"b", "B-value"}, {"Name", "x%y"}};
    auto lookup = [&row](const QString& name, QString& value) {
        const auto found = row.find(name);
        if (found == row.end())
            return false;
        value = found->second;
        return true;
    };
    const struct {
        const char* link;
        const char* expanded;
    } cases[] = {
        {"http://127.0.0.1/info?id=%ID%", "http://127.0.0.1/info?id=42"},
        {"%A%-%B%", "1-"}, // B is null or absent
        {"50%", "50"},
        {"a%b%c%d", "aB-valuec"},
        {"%%", ""},
        {"x%%y", "xy"},
        {"%Name%/%ID%", "x%y/42"}, // values are inserted as they are
        {"no placeholder", "no placeholder"},
        {"%", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::ExpandLinkTemplate(QString::fromUtf8(c.link), lookup),
                  QString::fromUtf8(c.expanded))
            << c.link;
}

TEST(FeatureLinkTest, LocalFilesAreLookedUpUnderTheDataFolderWithoutLeavingIt) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        svtest::TempDir dir("feature-link");
        dir.write("model/docs/a.pdf", "inside");
        dir.write("outside.pdf", "beside the model");
        dir.mkdir("model/docs/more");
        ASSERT_EQ(QFile::link(QString::fromStdString(dir.sub("outside.pdf")),
                              QString::fromStdString(dir.sub("model/docs/escape.pdf"))),
                  true);
        CityDocument document;
        auto city = std::make_shared<TestCity>();
        city->folder = QString::fromStdString(dir.sub("model/")); // ends with a separator
        document.city = city;

        const QString data = QString::fromStdString(dir.sub("model"));
        const struct {
            QString given;
            QString opened;
        } cases[] = {
            {"file:///docs/a.pdf", QUrl::fromLocalFile(data + "/docs/a.pdf").toString()},
            {"file:///docs/missing.pdf", "file:///docs/missing.pdf"},
            // Climbing out of the data folder, by ".." or through a link, is not followed.
            {"file:///../outside.pdf", "file:///../outside.pdf"},
            {"file:///docs/more/../../../outside.pdf", "file:///docs/more/../../../outside.pdf"},
            {"file:///docs/escape.pdf", "file:///docs/escape.pdf"},
            {"http://127.0.0.1:9/docs/a.pdf", "http://127.0.0.1:9/docs/a.pdf"},
        };
        url_recorder::UrlRecorder recorder;
        app.active = &document;
        for (const auto& c : cases) {
            recorder.opened.clear();
            EXPECT_TRUE(orv::openLinkUrl(QUrl(c.given))) << c.given.toStdString();
            ASSERT_EQ(recorder.opened.size(), 1u);
            EXPECT_EQ(recorder.opened[0].toString(), c.opened) << c.given.toStdString();
        }
        // A file that exists where the address says is opened there.
        const QUrl existing = QUrl::fromLocalFile(QString::fromStdString(dir.sub("outside.pdf")));
        recorder.opened.clear();
        EXPECT_TRUE(orv::openLinkUrl(existing));
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0], existing);

        // Without an open model nothing is looked up.
        app.active = nullptr;
        recorder.opened.clear();
        EXPECT_TRUE(orv::openLinkUrl(QUrl("file:///docs/a.pdf")));
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0].toString(), "file:///docs/a.pdf");
        EXPECT_TRUE(orv::featureLinkUrl({0, 1}).isEmpty());
        EXPECT_FALSE(orv::openFeatureLink({0, 1}));
    });
}

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

// A new model "Town" made by the application from its settings and an empty resource folder;
// its path, or empty when it could not be made.
std::string NewTown(DocumentApp& app) {
    fwtest::Env().writeIdentity(fwtest::kIdentity);
    if (!app.LoadSettings())
        return std::string();
    fwtest::Env().dir().mkdir("resources/assets");
    fwtest::Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    const std::string path = fwtest::Env().dir().sub("Town.sqlite");
    return app.NewCityModel(config, QString::fromStdString(path)) ? path : std::string();
}

TEST(FeatureLinkTest, FeatureLinksComeFromTheRowOrItsDataSource) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        const std::string path = NewTown(app);
        ASSERT_FALSE(path.empty());

        // Columns of the user's own beside the model's, and the fixture rows.
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
        // SQLite's column names ignore case: "b" lives in a table of its own.
        for (const char* column :
             {"\"ID\" INTEGER", "\"A\" INTEGER", "\"B\" TEXT", "\"Shape2\" BLOB"})
            Exec(writer, std::string("ALTER TABLE \"Buildings\" ADD COLUMN ") + column);
        Exec(writer, "ALTER TABLE \"Roads\" ADD COLUMN \"b\" TEXT");
        Exec(writer,
             "INSERT INTO \"Roads\" (\"_ID\", \"_Link\", \"b\") VALUES (4, 'a%b%c%d', 'bee')");
        Exec(writer, "INSERT INTO \"DataSources\" (\"_GUID\", \"_Link\") VALUES "
                     "('{guid-1}', 'http://127.0.0.1:9/info?id=%ID%'), ('{guid-2}', NULL)");
        Exec(writer, "INSERT INTO \"Buildings\" (\"_ID\", \"_Link\", \"_DataSourceID\", \"ID\", "
                     "\"A\", \"B\") VALUES "
                     "(1, NULL, '{guid-1}', 42, NULL, NULL),"
                     "(2, '%A%-%B%', '{guid-1}', 7, 1, NULL),"
                     "(3, '50%', NULL, NULL, NULL, NULL),"
                     "(4, '%b%', NULL, NULL, NULL, NULL),"
                     "(5, '%%/%_ID%', NULL, NULL, NULL, NULL),"
                     "(6, NULL, '{guid-2}', 1, NULL, NULL),"
                     "(7, NULL, NULL, NULL, NULL, NULL),"
                     "(8, 'x%Shape2%y', NULL, NULL, NULL, NULL)");
        sqlite3_close(writer);

        auto city = std::make_shared<TestCity>();
        ASSERT_TRUE(city->OpenAt(svtest::WidenUtf8(path)));
        CityDocument document;
        document.city = city;
        app.active = &document;
        const short buildings = city->Db()->GetClassID(L"Buildings");
        ASSERT_GE(buildings, 0);

        const std::map<std::int64_t, QString> expected = {
            {1, "http://127.0.0.1:9/info?id=42"},
            {2, "1-"},
            {3, "50"},
            {4, ""}, // no column b in this class
            {5, "/5"},
            {6, ""}, // the data source has no link
            {7, ""},
            {8, "xy"}, // a blob is no scalar value
            {99, ""},  // no such feature
        };
        for (const auto& e : expected)
            EXPECT_EQ(orv::featureLinkUrl({buildings, e.first}), e.second) << e.first;
        const short roads = city->Db()->GetClassID(L"Roads");
        ASSERT_GE(roads, 0);
        EXPECT_EQ(orv::featureLinkUrl({roads, 4}), "abeec");
        // No class of that id, and a class without a link column.
        EXPECT_TRUE(orv::featureLinkUrl({9999, 1}).isEmpty());
        EXPECT_TRUE(orv::featureLinkUrl({-1, 1}).isEmpty());
        const short layers = city->Db()->GetClassID(L"Layers");
        ASSERT_GE(layers, 0);
        EXPECT_TRUE(orv::featureLinkUrl({layers, 1}).isEmpty());

        url_recorder::UrlRecorder recorder;
        EXPECT_TRUE(orv::openFeatureLink({buildings, 1}));
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0], QUrl("http://127.0.0.1:9/info?id=42"));
        EXPECT_FALSE(orv::openFeatureLink({buildings, 7}));
        EXPECT_EQ(recorder.opened.size(), 1u);
        app.active = nullptr;
    });
}

// A document whose model explorer is the test's.
class ExplorerDocument : public CityDocument {
public:
    std::shared_ptr<orv::ModelExplorerModel> explorer;
    std::shared_ptr<orv::ModelExplorerModel> GetModelExplorerModel() const override {
        return explorer;
    }
};

// Without a link of its own or of its data source, a feature takes its class's default link
// from the active document's model explorer, expanded as any other.
TEST(FeatureLinkTest, TheClassDefaultOfTheModelExplorerComesThird) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        const std::string path = NewTown(app);
        ASSERT_FALSE(path.empty());
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
        Exec(writer, "INSERT INTO \"DataSources\" (\"_GUID\", \"_Link\") VALUES "
                     "('{guid-1}', 'http://127.0.0.1:9/source/%_ID%'), ('{guid-2}', NULL)");
        Exec(writer, "INSERT INTO \"Buildings\" (\"_ID\", \"_Link\", \"_DataSourceID\") "
                     "VALUES (1, 'http://127.0.0.1:9/own/%_ID%', '{guid-1}'), "
                     "(2, NULL, '{guid-1}'), (3, NULL, NULL), (4, NULL, '{guid-2}'), "
                     "(5, '', NULL)");
        Exec(writer, "INSERT INTO \"Roads\" (\"_ID\") VALUES (1)");
        sqlite3_close(writer);

        auto city = std::make_shared<TestCity>();
        ASSERT_TRUE(city->OpenAt(svtest::WidenUtf8(path)));
        ExplorerDocument document;
        document.city = city;
        app.active = &document;
        const short buildings = city->Db()->GetClassID(L"Buildings");
        const short roads = city->Db()->GetClassID(L"Roads");
        ASSERT_GE(buildings, 0);
        ASSERT_GE(roads, 0);

        // No explorer: the third step has nothing to give.
        EXPECT_EQ(orv::featureLinkUrl({buildings, 3}), "");

        document.explorer = std::make_shared<orv::ModelExplorerModel>(city);
        const QModelIndex item = document.explorer->getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(item.isValid());
        document.explorer->setLink({item}, "http://127.0.0.1:9/class/%_ID%");
        const struct {
            std::int64_t id;
            const char* link;
        } cases[] = {
            {1, "http://127.0.0.1:9/own/1"},
            {2, "http://127.0.0.1:9/source/2"},
            {3, "http://127.0.0.1:9/class/3"},
            {4, "http://127.0.0.1:9/class/4"}, // the data source has no link
            {5, "http://127.0.0.1:9/class/5"}, // an empty link is no link
            {99, ""},                          // no such feature
        };
        for (const auto& c : cases)
            EXPECT_EQ(orv::featureLinkUrl({buildings, c.id}), c.link) << c.id;
        url_recorder::UrlRecorder recorder;
        EXPECT_TRUE(orv::openFeatureLink({buildings, 3}));
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0], QUrl("http://127.0.0.1:9/class/3"));
        // A class whose explorer row has no link has none.
        const QModelIndex roadsItem = document.explorer->getModelExplorerItemIndex("Roads");
        ASSERT_TRUE(roadsItem.isValid());
        document.explorer->setLink({roadsItem}, QString());
        EXPECT_EQ(orv::featureLinkUrl({roads, 1}), "");
        EXPECT_FALSE(orv::openFeatureLink({roads, 1}));
        app.active = nullptr;
    });
}

// The icons compiled into the library are those its resource file lists: every one of them
// decodes, at the size its name gives, and those the panels use are among them.
TEST(FeatureLinkTest, EveryCompiledInIconDecodes) {
    fwtest::App(); // the image readers are plug-ins of the application
    for (const char* icon :
         {"Common/3d_icon.png", "Common/folder.ico", "Common/progress_indicator_small.gif",
          "Common/star_128x128.png", "Common/warning.png", "Import/check.png",
          "MainMenu/search_16.png", "MX/filter_16.png", "MX/visibility_off_24.png",
          "Proposals/create_proposal_32.png", "StylePalettes/no_preview_image_128.png"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Icons/") + icon)) << icon;
    int total = 0;
    for (QDirIterator it(QStringLiteral(":/Icons"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
        // A size in the name is the picture's size.
        const std::string name = it.fileName().toStdString();
        int side = 0;
        for (int s : {16, 24, 32, 128}) {
            if (name.find("_" + std::to_string(s)) != std::string::npos ||
                name.find(std::to_string(s) + "x" + std::to_string(s)) != std::string::npos)
                side = s;
        }
        if (side) {
            EXPECT_EQ(image.size(), QSize(side, side)) << path.toStdString();
        }
        ++total;
    }
    EXPECT_GE(total, 11);
}

} // namespace feature_link_test
