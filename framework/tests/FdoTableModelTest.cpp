// The attribute table over a generated model and over plain tables the test makes: columns and
// headers, the row cache, sorting, the CSV export (read back by Python's csv module) and the
// failures.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/DatabaseObject.h"
#include "svdata/FgfWriter.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvMainWindow.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace fdo_table_model_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;

std::string Narrow(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

// A plain SQLite file made by the sqlite3 tool, opened through the model provider.
std::string MakeSqlite(const svtest::TempDir& dir, const std::string& name,
                       const std::string& sql) {
    const std::string path = dir.sub(name);
    const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", path, sql});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return path;
}

QString Connection(const std::string& path) {
    return QStringLiteral("File=\"%1\"").arg(QString::fromStdString(path));
}

// An open model "Berlin" with `buildings` buildings named "B<i>" of height i.
orv::OrvDocument* OpenModel(fwtest::TestApp& app, svtest::ScopedPrompt& prompt, int buildings) {
    Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
    prompt->answerMessage(orv::UiPrompt::No);
    EXPECT_TRUE(app.initialize());
    Env().dir().mkdir("resources/assets");
    Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
    // Documents open into a main window; the isolated run ends with the process.
    if (!app.window)
        app.window = new orv::OrvMainWindow;
    orv::api::NewCityModelConfig config;
    config.name = L"Berlin";
    Env().dir().mkdir("m");
    const QString path = QString::fromStdString(Env().dir().sub("m/Berlin.sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    orv::OrvDocument* document = app.OpenDocument(path, QString());
    if (!document)
        return nullptr;
    const std::shared_ptr<orv::Database>& db = orv::ModelCity::GetActiveCityDb();
    orv::CityObject building(db, L"Buildings");
    building.beginBulk();
    for (int i = 0; i < buildings; ++i) {
        building.clearValues();
        building.setValue(orv::DatabaseObject::_Name, L"B" + std::to_wstring(i));
        building.setGeometry(orv::FgfWriter::Rectangle(
            orv::BBox2d(orv::Vec2d(i * 0.001, 0.0), orv::Vec2d(i * 0.001 + 0.0005, 0.0005))));
        building.insert(nullptr);
    }
    building.endBulk();
    return document;
}

int ColumnOf(const orv::FdoTableModel& model, const QString& name) {
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.data(model.index(0, c), orv::FdoTableModel::ColumnNameRole).toString() == name)
            return c;
    return -1;
}

} // namespace

TEST(FdoTableModelTest, ColumnsCacheAndSortOnAGeneratedModel) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        ASSERT_TRUE(OpenModel(app, prompt, 1500));
        const std::shared_ptr<orv::Database>& db = orv::ModelCity::GetActiveCityDb();
        orv::FdoTableModel model;
        ASSERT_TRUE(model.initialize(db->GetPooledConnection(), "Buildings", QString()));
        EXPECT_EQ(model.rowCount(), 1500);

        // Every column but the geometry, in table order; display names in the header, real
        // names under role 33.
        const fdo::TableDef& table = *db->Schema()[L"Buildings"];
        std::vector<std::wstring> expected;
        for (int i = 0; i < table.ColumnCount(); ++i)
            if (i != table.IndexOfGeom())
                expected.push_back(table[i].Name());
        ASSERT_EQ(model.columnCount(), static_cast<int>(expected.size()));
        // The template's names for the buildings' columns; the identity, which no template
        // describes, shows its own name.
        const std::map<std::wstring, QString> titles = {
            {L"_ID", "ID"},          {L"_Name", "Name"},
            {L"_Height", "Height"},  {L"_RoofHeight", "Roof height"},
            {L"_ModelUri", "Model"}, {L"_DataSourceID", "Data source"}};
        std::size_t titled = 0;
        for (int c = 0; c < model.columnCount(); ++c) {
            EXPECT_EQ(model.data(model.index(3, c), 33).toString().toStdWString(), expected[c]);
            const QString header = model.headerData(c, Qt::Horizontal).toString();
            EXPECT_FALSE(header.isEmpty()) << QString::fromStdWString(expected[c]).toStdString();
            const auto title = titles.find(expected[c]);
            if (title != titles.end()) {
                EXPECT_EQ(header, title->second);
                ++titled;
            }
        }
        EXPECT_EQ(titled, titles.size());
        EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
        EXPECT_FALSE(model.headerData(model.columnCount(), Qt::Horizontal).isValid());

        // 1500 rows scrolled: 1000 kept, and row 0 is read again.
        const int name = ColumnOf(model, QString::fromWCharArray(orv::DatabaseObject::_Name));
        ASSERT_GE(name, 0);
        for (int r = 0; r < 1500; ++r)
            EXPECT_EQ(model.data(model.index(r, name)).toString(), QStringLiteral("B%1").arg(r));
        EXPECT_EQ(model.cachedRowCount(), 1000);
        EXPECT_EQ(model.rowsRead(), 1500);
        model.data(model.index(1499, name));
        EXPECT_EQ(model.rowsRead(), 1500);
        model.data(model.index(0, name));
        EXPECT_EQ(model.rowsRead(), 1501);
        EXPECT_EQ(model.cachedRowCount(), 1000);

        // Sorted by name descending ("B999" first as text), kept by updateModel, dropped by
        // resetModel.
        model.sort(name, Qt::DescendingOrder);
        EXPECT_EQ(model.data(model.index(0, name)).toString(), "B999");
        model.updateModel();
        EXPECT_EQ(model.data(model.index(0, name)).toString(), "B999");
        model.sort(model.columnCount() + 3, Qt::AscendingOrder);
        EXPECT_EQ(model.data(model.index(0, name)).toString(), "B999");
        model.resetModel();
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(model.columnCount(), 0);
        ASSERT_TRUE(model.initialize(db->GetPooledConnection(), "Buildings", QString()));
        EXPECT_EQ(model.data(model.index(0, name)).toString(), "B0");

        // A filter limits the rows; a class the database does not know gives an empty model.
        ASSERT_TRUE(model.initialize(db->GetPooledConnection(), "Buildings",
                                     QStringLiteral("_Name = 'B7'")));
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_FALSE(model.initialize(db->GetPooledConnection(), "NoSuchClass", QString()));
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(model.columnCount(), 0);
    });
}

TEST(FdoTableModelTest, CsvExampleByteForByte) {
    svtest::TempDir dir("svframework-csv");
    const std::string file =
        MakeSqlite(dir, "streets.sqlite",
                   "CREATE TABLE Streets (FID INTEGER PRIMARY KEY, Name TEXT, Height REAL);"
                   "INSERT INTO Streets VALUES (1, 'Main Street', 12.5);");
    orv::FdoTableModel model;
    ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Streets", QString()));
    // The identity column shows like any other.
    ASSERT_EQ(model.columnCount(), 3);
    model.exportToCSV(QString::fromStdString(dir.sub("out.csv")));
    EXPECT_EQ(svtest::ReadText(dir.sub("out.csv")),
              "\"FID\";\"Name\";\"Height\";\r\n1;\"Main Street\";12.5;");
}

// Cells that hold the separator, a double quote, a line break or accents come back cell for
// cell through Python's csv reader.
TEST(FdoTableModelTest, CsvCellsReadBackInPython) {
    svtest::TempDir dir("svframework-csv");
    const std::string file = MakeSqlite(dir, "cells.sqlite",
                                        "CREATE TABLE Cells (FID INTEGER PRIMARY KEY, Name TEXT);"
                                        "INSERT INTO Cells (Name) VALUES ('a;b'), ('5\"'), "
                                        "('two' || char(13) || char(10) || 'lines'), "
                                        "('Stra\xC3\x9F"
                                        "e \xC3\xA0 Z\xC3\xBCrich'), ('plain'), ('\"q\" x');");
    orv::FdoTableModel model;
    ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Cells", QString()));
    const std::string csv = dir.sub("cells.csv");
    model.exportToCSV(QString::fromStdString(csv));
    const std::string text = svtest::ReadText(csv);
    // The quote is doubled and the cell enclosed, so that the row stays whole.
    EXPECT_NE(text.find("\r\n2;\"5\"\"\";\r\n"), std::string::npos) << text;
    const svtest::ProcessResult r = svtest::RunProcess(
        {"python3", "-c",
         "import csv, json, sys\n"
         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
         "    print(json.dumps(list(csv.reader(f, delimiter=';')), ensure_ascii=True))\n",
         csv});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Every row ends with the separator: an empty last field.
    EXPECT_EQ(r.out,
              "[[\"FID\", \"Name\", \"\"], [\"1\", \"a;b\", \"\"], [\"2\", \"5\\\"\", \"\"], "
              "[\"3\", \"two\\r\\nlines\", \"\"], "
              "[\"4\", \"Stra\\u00dfe \\u00e0 Z\\u00fcrich\", \"\"], "
              "[\"5\", \"plain\", \"\"], [\"6\", \"\\\"q\\\" x\", \"\"]]\n");
}

// The export follows the model's filter and sort (ties in id order, as the view shows them)
// in one pass, without reading the rows one by one into the cache; a row deleted since the
// model's query is left out rather than written empty or twice.
TEST(FdoTableModelTest, CsvFollowsFilterAndSortInOnePass) {
    svtest::TempDir dir("svframework-csv");
    const std::string file =
        MakeSqlite(dir, "ranks.sqlite",
                   "CREATE TABLE Ranks (FID INTEGER PRIMARY KEY, Name TEXT, Rank INTEGER);"
                   "INSERT INTO Ranks VALUES (1, 'a', 2), (2, 'b', 1), (3, 'c', 2), (4, 'd', 1), "
                   "(5, 'e', 3);");
    orv::FdoTableModel model;
    ASSERT_TRUE(
        model.initialize("OSGeo.SQLite", Connection(file), "Ranks", QStringLiteral("Rank < 3")));
    model.sort(2, Qt::DescendingOrder);
    ASSERT_EQ(model.rowCount(), 4);
    const std::string csv = dir.sub("ranks.csv");
    model.exportToCSV(QString::fromStdString(csv));
    EXPECT_EQ(svtest::ReadText(csv),
              "\"FID\";\"Name\";\"Rank\";\r\n1;a;2;\r\n3;c;2;\r\n2;b;1;\r\n4;d;1;");
    EXPECT_EQ(model.rowsRead(), 0);

    const svtest::ProcessResult deleted =
        svtest::RunProcess({"sqlite3", file, "DELETE FROM Ranks WHERE FID = 3;"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.out;
    model.exportToCSV(QString::fromStdString(csv));
    EXPECT_EQ(svtest::ReadText(csv), "\"FID\";\"Name\";\"Rank\";\r\n1;a;2;\r\n2;b;1;\r\n4;d;1;");
}

// The lines the sqlite3 tool prints for `sql` over `file`.
std::vector<std::string> SqliteLines(const std::string& file, const std::string& sql) {
    const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", file, sql});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    return lines;
}

// 3000 lots named out of id order, opened with a filter and then sorted after the first screen
// was read: the count, the first screen, a row far past it, the last row and the first row
// again are the rows sqlite3 gives for the same query, and the first screen reads only its own
// identities.
TEST(FdoTableModelTest, RowsPastTheFirstScreenFollowFilterAndSort) {
    svtest::TempDir dir("svframework-lazy");
    const std::string file =
        MakeSqlite(dir, "lots.sqlite",
                   "CREATE TABLE Lots (FID INTEGER PRIMARY KEY, Name TEXT, Floors INTEGER);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO Lots SELECT i, 'L' || ((i * 7919) % 3001), i % 7 FROM n;");
    struct Case {
        const char* filter;
        int sortColumn; // -1: the table's own order
        Qt::SortOrder order;
        const char* sql;
    };
    const Case cases[] = {
        {"", -1, Qt::AscendingOrder, "SELECT Name FROM Lots ORDER BY FID;"},
        {"Floors < 3", -1, Qt::AscendingOrder,
         "SELECT Name FROM Lots WHERE Floors < 3 ORDER BY FID;"},
        {"", 1, Qt::DescendingOrder, "SELECT Name FROM Lots ORDER BY Name DESC, FID;"},
        {"Floors >= 5", 2, Qt::AscendingOrder,
         "SELECT Name FROM Lots WHERE Floors >= 5 ORDER BY Floors, FID;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::vector<std::string> expected = SqliteLines(file, c.sql);
        ASSERT_GT(expected.size(), 500u);
        orv::FdoTableModel model;
        ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Lots",
                                     QString::fromUtf8(c.filter)));
        const auto name = [&](int row) {
            return model.data(model.index(row, 1)).toString().toStdString();
        };
        const int screen = 40;
        for (int r = 0; r < screen; ++r)
            model.data(model.index(r, 1));
        if (c.sortColumn >= 0) {
            model.sort(c.sortColumn, c.order);
            for (int r = 0; r < screen; ++r)
                model.data(model.index(r, 1));
        }
        ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
        EXPECT_EQ(model.identitiesRead(), screen);
        for (int r = 0; r < screen; ++r)
            EXPECT_EQ(name(r), expected[static_cast<std::size_t>(r)]) << r;
        const int far = static_cast<int>(expected.size()) - 17;
        EXPECT_EQ(name(far), expected[static_cast<std::size_t>(far)]);
        EXPECT_EQ(model.identitiesRead(), far + 1);
        const int last = static_cast<int>(expected.size()) - 1;
        EXPECT_EQ(name(last), expected.back());
        EXPECT_EQ(name(300), expected[300]);
        EXPECT_EQ(name(0), expected.front());
        // Past the end there is no row.
        EXPECT_FALSE(model.index(last + 1, 1).isValid());
    }
}

// 6 000 lots, more than are counted on opening: the model first holds the rows of its first
// page, reads the rows sqlite3 gives for the same query, and has every row once counted, on the
// next turn of the event loop (announced as inserted rows) or at once when a view fetches more.
// A small table whose ids lie far apart is counted on opening all the same.
TEST(FdoTableModelTest, ALargeTableCountsItsRowsAfterTheFirstScreen) {
    // The later count needs an event loop, so an application.
    RunIsolated([] {
        int argc = 1;
        char name[] = "svframework_tests";
        char* argv[] = {name, nullptr};
        std::unique_ptr<QCoreApplication> own;
        if (!QCoreApplication::instance())
            own = std::make_unique<QCoreApplication>(argc, argv);
        svtest::TempDir dir("svframework-lazy");
        const std::string file = MakeSqlite(
            dir, "lots.sqlite",
            "CREATE TABLE Lots (FID INTEGER PRIMARY KEY, Name TEXT, Floors INTEGER);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            "6000) INSERT INTO Lots SELECT i, 'L' || ((i * 7919) % 6007), i % 7 FROM n;"
            "CREATE TABLE Far (FID INTEGER PRIMARY KEY, Name TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
            "INSERT INTO Far SELECT i * 5000, 'F' || i FROM n;");
        struct Case {
            const char* filter;
            int sortColumn;   // -1: the table's own order
            bool byEventLoop; // else by fetchMore
            const char* sql;
        };
        const Case cases[] = {
            {"", -1, true, "SELECT Name FROM Lots ORDER BY FID;"},
            {"Floors < 3", -1, false, "SELECT Name FROM Lots WHERE Floors < 3 ORDER BY FID;"},
            {"", 1, true, "SELECT Name FROM Lots ORDER BY Name, FID;"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sql);
            const std::vector<std::string> expected = SqliteLines(file, c.sql);
            const int all = static_cast<int>(expected.size());
            ASSERT_GT(all, 2000);
            orv::FdoTableModel model;
            ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Lots",
                                         QString::fromUtf8(c.filter)));
            if (c.sortColumn >= 0)
                model.sort(c.sortColumn, Qt::AscendingOrder);
            const auto name = [&](int row) {
                return model.data(model.index(row, 1)).toString().toStdString();
            };
            const int first = model.rowCount();
            EXPECT_TRUE(first >= 40 && first < all) << first;
            EXPECT_TRUE(model.canFetchMore());
            EXPECT_EQ(model.identitiesRead(), first);
            for (int r = 0; r < 40; ++r)
                EXPECT_EQ(name(r), expected[static_cast<std::size_t>(r)]) << r;
            EXPECT_FALSE(model.index(first, 1).isValid());

            QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
            if (c.byEventLoop) {
                for (int i = 0; i < 10 && model.canFetchMore(); ++i)
                    QCoreApplication::processEvents();
            } else {
                model.fetchMore(QModelIndex());
            }
            EXPECT_FALSE(model.canFetchMore());
            ASSERT_EQ(model.rowCount(), all);
            ASSERT_EQ(inserted.size(), 1);
            EXPECT_EQ(inserted[0][1].toInt(), first);
            EXPECT_EQ(inserted[0][2].toInt(), all - 1);
            for (int r : {first - 1, first, first + 1, all / 2, all - 1})
                EXPECT_EQ(name(r), expected[static_cast<std::size_t>(r)]) << r;
            EXPECT_FALSE(model.index(all, 1).isValid());
        }

        // The CSV export of a table not counted yet holds every row.
        {
            orv::FdoTableModel model;
            ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Lots", QString()));
            ASSERT_TRUE(model.canFetchMore());
            const std::string csv = dir.sub("lots.csv");
            model.exportToCSV(QString::fromStdString(csv));
            const std::string text = svtest::ReadText(csv);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6000);
            EXPECT_EQ(model.rowCount(), 6000);
        }

        // 50 rows with ids 5000 apart: counted on opening.
        {
            orv::FdoTableModel model;
            ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Far", QString()));
            EXPECT_EQ(model.rowCount(), 50);
            EXPECT_FALSE(model.canFetchMore());
            EXPECT_EQ(model.data(model.index(49, 1)).toString(), "F50");
        }
    });
}

// The row count is made again by updateModel: rows written by another program since are
// counted and shown, deleted ones are gone.
TEST(FdoTableModelTest, UpdateModelCountsRowsWrittenSince) {
    svtest::TempDir dir("svframework-lazy");
    const std::string file =
        MakeSqlite(dir, "lots.sqlite",
                   "PRAGMA journal_mode=WAL;"
                   "CREATE TABLE Lots (FID INTEGER PRIMARY KEY, Name TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                   "INSERT INTO Lots SELECT i, 'L' || i FROM n;");
    orv::FdoTableModel model;
    ASSERT_TRUE(model.initialize("OSGeo.SQLite", Connection(file), "Lots", QString()));
    ASSERT_EQ(model.rowCount(), 600);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "L1");
    const auto write = [&](const std::string& sql) {
        const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", file, sql});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    };
    write("DELETE FROM Lots WHERE FID IN (2, 3); INSERT INTO Lots VALUES (700, 'L700');");
    // Until updated, the model keeps what it counted.
    EXPECT_EQ(model.rowCount(), 600);
    model.updateModel();
    ASSERT_EQ(model.rowCount(), 599);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "L4");
    EXPECT_EQ(model.data(model.index(598, 1)).toString(), "L700");

    model.updateModel();
    ASSERT_EQ(model.rowCount(), 599);
    write("DELETE FROM Lots WHERE FID = 500;");
    // Gone after the count, before any row was read: the rows after it move up and the last
    // counted place reads empty, nothing is shown twice.
    EXPECT_EQ(model.data(model.index(10, 1)).toString(), "L13");
    EXPECT_EQ(model.data(model.index(596, 1)).toString(), "L600");
    EXPECT_EQ(model.data(model.index(597, 1)).toString(), "L700");
    EXPECT_FALSE(model.data(model.index(598, 1)).isValid());
    EXPECT_EQ(model.rowCount(), 599);
}

// A source read through OGR has one cursor per table: its identities are read at once, and
// the filter and the rows are kept as for any other source.
TEST(FdoTableModelTest, AnOgrSourceShowsItsFilteredRows) {
    svtest::TempDir dir("svframework-ogr");
    dir.write(
        "s.geojson",
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{"v":10},"geometry":{"type":"Point","coordinates":[0,0]}},)"
        R"({"type":"Feature","properties":{"v":40},"geometry":{"type":"Point","coordinates":[1,1]}},)"
        R"({"type":"Feature","properties":{"v":20},"geometry":{"type":"Point","coordinates":[2,2]}},)"
        R"({"type":"Feature","properties":{"v":50},"geometry":{"type":"Point","coordinates":[3,3]}},)"
        R"({"type":"Feature","properties":{"v":30},"geometry":{"type":"Point","coordinates":[4,4]}}]})");
    const std::string path = dir.sub("s.gpkg");
    const svtest::ProcessResult made = svtest::RunProcess(
        {"ogr2ogr", "-q", "-f", "GPKG", path, dir.sub("s.geojson"), "-nln", "s"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    {
        fdo::DbHandle db(fdo::DbPool::GetConnection(svtest::WidenUtf8(path).c_str()));
        ASSERT_TRUE(!!db);
        orv::FdoTableModel model;
        ASSERT_TRUE(model.initialize(db, "s", QStringLiteral("v >= 20")));
        const int v = ColumnOf(model, QStringLiteral("v"));
        ASSERT_GE(v, 0);
        ASSERT_EQ(model.rowCount(), 4);
        // Read from the last row back: each is looked up by its identity.
        const int expected[] = {40, 20, 50, 30};
        for (int r = 3; r >= 0; --r)
            EXPECT_EQ(model.data(model.index(r, v)).toInt(), expected[r]) << r;
        EXPECT_EQ(model.identitiesRead(), 4);
    }
    fdo::DbPool::CloseAllFreeConnections();
}

TEST(FdoTableModelTest, FailuresSayWhatWentWrong) {
    svtest::TempDir dir("svframework-csv");
    svtest::ScopedPrompt prompt;
    orv::FdoTableModel model;
    prompt->answerMessage(orv::UiPrompt::Ok);
    EXPECT_FALSE(model.initialize(static_cast<fdo::Database*>(nullptr), "Streets", QString()));
    prompt->answerMessage(orv::UiPrompt::Ok);
    const std::string file = MakeSqlite(
        dir, "streets.sqlite", "CREATE TABLE Streets (FID INTEGER PRIMARY KEY, Name TEXT);");
    EXPECT_FALSE(model.initialize("OSGeo.SQLite", Connection(file), "Streets",
                                  QStringLiteral("Name = = (")));
    EXPECT_EQ(model.columnCount(), 0);
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Narrow(requests[0].title), "Error Creating FDO connection.");
    EXPECT_EQ(Narrow(requests[0].text), "Error Creating FDO connection.");
    EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Critical);
    EXPECT_EQ(Narrow(requests[1].title), "Error Creating FDO reader.");
    EXPECT_EQ(Narrow(requests[1].text), "Error creating FDO reader.");

    svtest::LogCapture log;
    const QString target = QString::fromStdString(dir.sub("missing/out.csv"));
    model.exportToCSV(target);
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>({"Can't export to csv file: " + target.toStdString()}));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace fdo_table_model_test
