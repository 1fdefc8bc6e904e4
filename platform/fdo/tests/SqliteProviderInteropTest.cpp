// Files written by the provider as other tools see them, and two connections
// working on one file at once.
#include "SqliteProviderSupport.h"

#include "Fdo/FdoCaught.h"
#include "svtest/Process.h"

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace sqlite_provider_interop_test {

using namespace sqlite_test;

namespace {

// Pulls the numbers out of a line of WKT in reading order, so "LINESTRING (0 0, 100.5 -3.75, 200
// 12)" gives 0, 0, 100.5, -3.75, 200, 12. A minus sign starts a number only when a digit follows
// it. strtod moves the position past what it read, so no number is scanned twice.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || (*p == '-' && p[1] >= '0' && p[1] <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// Tells a geometry line of ogrinfo from the attribute lines, which are indented as well. The
// character after the keyword must be a space or a bracket, so a field whose name merely begins
// with POINT is not taken for one.
bool IsGeometryLine(const std::string& line) {
    for (const char* kind :
         {"POINT", "LINESTRING", "POLYGON", "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON"}) {
        std::string head = std::string("  ") + kind;
        // rfind with position 0 tests the prefix only, so "  MULTIPOLYGON" does not match POLYGON.
        // The size check comes before the index into the line.
        if (line.rfind(head, 0) == 0 && line.size() > head.size() &&
            (line[head.size()] == ' ' || line[head.size()] == '('))
            return true;
    }
    return false;
}

struct Layer {
    // Stays -1 when no Feature Count line was seen, which keeps that case apart from a reported 0.
    long count = -1;
    std::vector<std::string> geometries;
};

// Reads the report line by line; current names the layer that the following counts and geometries
// belong to. Lines before the first layer name are dropped.
std::map<std::string, Layer> ParseOgrinfo(const std::string& text) {
    std::map<std::string, Layer> layers;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.rfind("Layer name: ", 0) == 0) {
            current = line.substr(12);
            // Creates the entry at once, so a layer without a count or geometries still shows up
            // in the size of the map.
            layers[current];
        } else if (line.rfind("Feature Count: ", 0) == 0 && !current.empty()) {
            layers[current].count = std::stol(line.substr(15));
        } else if (IsGeometryLine(line) && !current.empty()) {
            layers[current].geometries.push_back(line);
        }
    }
    return layers;
}

TEST(SqliteProviderInterop, GdalReadsTheClassesCountsAndGeometriesWritten) {
    TempDir dir;
    std::string file = dir.File("city.sqlite");
    CreateStore(file);
    const std::vector<std::wstring> buildings = {
        L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))",
        L"POLYGON ((2.5 3.25, 7.125 3.25, 7.125 9.5, 2.5 3.25), (3 4, 4 4, 4 5, 3 4))",
        L"MULTIPOLYGON (((20 20, 21 20, 21 21, 20 20)), ((30 30, 31 30, 31 31, 30 30)))"};
    const std::vector<std::wstring> roads = {L"LINESTRING (0 0, 100.5 -3.75, 200 12)",
                                             L"LINESTRING (-71.0625 42.3125, -71.5 42.75)"};
    {
        // The connection lives in this block alone, so the test has let go of it before ogrinfo
        // opens the file.
        FdoPtr<FdoIConnection> c = Open(file);
        ApplyModel(c);
        for (const std::wstring& w : buildings)
            Insert(c, L"Buildings",
                   {{L"FeatId", FdoInt64Value::Create()},
                    {L"Name", FdoStringValue::Create(L"b")},
                    {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(w.c_str())))}});
        for (const std::wstring& w : roads)
            Insert(c, L"Roads",
                   {{L"FeatId", FdoInt32Value::Create()},
                    {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(w.c_str())))}});
        Insert(c, L"Notes", {{L"Text", FdoStringValue::Create(L"one")}});
    }
    const svtest::ProcessResult info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", file}, svtest::ProcessOptions().QuietStderr());
    const std::string& out = info.out;
    ASSERT_EQ(info.exitCode, 0) << out;
    std::map<std::string, Layer> layers = ParseOgrinfo(out);
    // Exactly three layers: a side table of the provider listed as a layer would fail here.
    ASSERT_EQ(layers.size(), 3u) << out;
    ASSERT_TRUE(layers.count("Buildings") && layers.count("Roads") && layers.count("Notes")) << out;
    EXPECT_EQ(layers["Buildings"].count, 3);
    EXPECT_EQ(layers["Roads"].count, 2);
    EXPECT_EQ(layers["Notes"].count, 1);
    // Features are compared by position, so ogrinfo has to list them in the order they were
    // inserted. A failed size assertion leaves only this lambda, before the loop could index past
    // the shorter list.
    auto same = [](const std::vector<std::string>& got, const std::vector<std::wstring>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            std::string w = Narrow(want[i]);
            // Skips the two spaces of indentation and takes the keyword up to the next space: in "
            // POLYGON ((0 0" that space is at 9, and 9 - 2 gives the 7 letters of POLYGON.
            EXPECT_EQ(got[i].substr(2, got[i].find(' ', 2) - 2), w.substr(0, w.find(' ')));
            // Compares values and not text, as the two writers may format numbers differently.
            // Exact equality works because the coordinates are binary fractions such as 3.25 or
            // 42.3125.
            EXPECT_EQ(Numbers(got[i]), Numbers(w)) << got[i] << " vs " << w;
        }
    };
    same(layers["Buildings"].geometries, buildings);
    same(layers["Roads"].geometries, roads);
    EXPECT_TRUE(layers["Notes"].geometries.empty());
}

TEST(SqliteProviderInterop, AReaderNeverSeesPartOfABatchNorALockError) {
    TempDir dir;
    std::string file = dir.File("shared.orvdb");
    CreateStore(file);
    {
        FdoPtr<FdoIConnection> c = Open(file);
        ApplyModel(c);
    }
    const int batches = 15, batchSize = 40;
    std::atomic<bool> done{false};
    std::vector<std::wstring> errors;
    std::mutex errorsMutex;
    // Both threads report through this, hence the lock. The list of partial counts needs none: the
    // reader alone fills it, and it is looked at after the joins.
    auto record = [&](const FdoCaught& caught) {
        std::lock_guard<std::mutex> lock(errorsMutex);
        errors.push_back(caught.Message());
    };
    std::vector<FdoInt64> partial;
    std::thread writer([&] {
        try {
            FdoPtr<FdoIConnection> c = Open(file);
            for (int b = 0; b < batches; ++b) {
                // One command runs all 40 inserts of a batch and is released at the end of the
                // loop body. No transaction is begun here; the test expects the rows of one
                // command to become visible together.
                FdoPtr<FdoIInsert> ins =
                    static_cast<FdoIInsert*>(c->CreateCommand(FdoCommandType_Insert));
                ins->SetFeatureClassName(L"Notes");
                FdoPtr<FdoPropertyValueCollection> pvs = ins->GetPropertyValues();
                FdoPtr<FdoStringValue> text = FdoStringValue::Create();
                FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(L"Text", text);
                pvs->Add(pv);
                for (int i = 0; i < batchSize; ++i) {
                    text->SetString((L"row " + std::to_wstring(i)).c_str());
                    FdoPtr<FdoIFeatureReader> r = ins->Execute();
                    // Gives way at rows 0, 8, 16, 24 and 32, so that the reader gets chances to
                    // look in the middle of a batch.
                    if (i % 8 == 0)
                        std::this_thread::yield();
                }
            }
        } catch (FdoException* e) {
            record(FdoCaught(e));
        }
        // Set after the catch, so a writer that failed also ends the reader's loop; otherwise the
        // join below would wait forever.
        done = true;
    });
    std::thread reader([&] {
        try {
            FdoPtr<FdoIConnection> c = Open(file);
            while (!done) {
                FdoInt64 n = Count(c, L"Notes");
                std::vector<FdoInt64> ids =
                    Select(c, L"Notes", L"Text LIKE 'row%'", nullptr, true, L"Id");
                // The count and the select are separate reads and may see different batches, so
                // each is checked alone: 80 % 40 is 0 and passes, 85 would leave 5 and be
                // recorded.
                if (n % batchSize != 0)
                    partial.push_back(n);
                if (ids.size() % batchSize != 0)
                    partial.push_back(static_cast<FdoInt64>(ids.size()));
            }
        } catch (FdoException* e) {
            record(FdoCaught(e));
        }
    });
    writer.join();
    reader.join();
    for (const std::wstring& e : errors)
        ADD_FAILURE() << Narrow(e);
    // The message is evaluated only when the expectation fails, so partial[0] is not touched on an
    // empty list.
    EXPECT_TRUE(partial.empty()) << partial.size() << " partial reads, first " << partial[0];
    FdoPtr<FdoIConnection> c = Open(file);
    EXPECT_EQ(Count(c, L"Notes"), batches * batchSize);
}

} // namespace

} // namespace sqlite_provider_interop_test
