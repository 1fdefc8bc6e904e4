/*
 * Builds a new database from an exploded folder. DeserializeDatabase creates the file, sets the
 * schema and installs the journal through a connection of its own, then opens a pooled one, and
 * DeserializeTables loads the rows: for each table of the schema it lists the files of the folder
 * with the table's name and parses them in bucket order into one write batch. The schema has to be
 * in place first, since the tables to load are taken from the database's definition and not from
 * the folders found.
 */
#include "svversions/resurrect.h"

#include "svversions/DbJournal.h"
#include "svversions/ExplodedExport.h"
#include "svversions/JsonFeatureReader.h"
#include "svversions/JsonParser.h"
#include "svversions/JsonSchema.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orv {

namespace {

// The number is parsed once per file, so the sort need not read the names for it again.
struct BucketFile {
    std::string name;
    bool numbered = false;
    long long number = 0;
};

// The entries of a table folder that do not begin with ".", in bucket order (-1 before 0,
// 2 before 10); names that begin with no number come last, by name.
bool ListBuckets(const std::string& folder, std::vector<BucketFile>& files) {
    std::error_code ec;
    // A folder that cannot be opened sets ec, which skips the loop and makes the result false;
    // after an error midway the entries found so far stay in files.
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        BucketFile file;
        file.name = it->path().filename().string();
        if (file.name.empty() || file.name[0] == '.')
            continue;
        char* end = nullptr;
        errno = 0;
        file.number = std::strtoll(file.name.c_str(), &end, 10);
        // "12.json" gives 12; "a" leaves end at the start, and a number too big for long long sets
        // errno, so both count as unnumbered.
        file.numbered = end != file.name.c_str() && errno == 0;
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(), [](const BucketFile& a, const BucketFile& b) {
        if (a.numbered != b.numbered)
            return a.numbered;
        if (a.numbered && a.number != b.number)
            return a.number < b.number;
        // Names with equal numbers, such as "1" and "01", are told apart here, so the order does
        // not depend on the directory's.
        return a.name < b.name;
    });
    return !ec;
}

using Connection = std::unique_ptr<fdo::Database, void (*)(fdo::Database*)>;

} // namespace

void DeserializeTables(fdo::Database* db, const wchar_t* explodedFolder) {
    if (!db || !db->Def() || !explodedFolder)
        return;
    // std::clock counts processor time, so waiting for the disk is not in the traced figure.
    const std::clock_t start = std::clock();
    const fdo::DatabaseDef& def = *db->Def();
    const std::string exploded = W2A_SLOW(explodedFolder);
    for (int i = 0; i < def.Count(); ++i) {
        const fdo::TableDef& tableDef = def[i];
        fdo::Table* table = (*db)[i];
        // Only a name of one path component names a folder inside the tree.
        if (!table || !IsValidTableFolderName(tableDef.Name()))
            continue;
        const std::string folder = exploded + "/" + W2A_SLOW(tableDef.Name());
        std::error_code ec;
        // A table without a folder is left as it is.
        if (!std::filesystem::is_directory(folder, ec))
            continue;
        std::vector<BucketFile> files;
        // Even then the files listed before the error are loaded.
        if (!ListBuckets(folder, files))
            ORV_LOG_ERROR("Failed to open directory: " << folder);
        // One write batch per table, one reader (and its rows) for all its files.
        table->BeginWrite();
        JsonFeatureReader reader(&tableDef, nullptr, db, nullptr);
        for (const BucketFile& file : files) {
            const std::string path = folder + "/" + file.name;
            if (std::FILE* f = std::fopen(path.c_str(), "r")) {
                ParseJsonFile(f, &reader);
                std::fclose(f);
            }
        }
        table->CommitWrite();
    }
    ORV_LOG_TRACE("Deserialization time: " << static_cast<double>(std::clock() - start) /
                                                  CLOCKS_PER_SEC);
}

bool DeserializeDatabase(const wchar_t* databasePath, const wchar_t* explodedFolder) {
    if (!databasePath || !explodedFolder)
        return false;
    const std::string path = W2A_SLOW(databasePath);
    if (!fdo::DatabaseFdo::Create(databasePath, nullptr)) {
        ORV_LOG_ERROR("Failed to create database file " << path);
        return false;
    }
    {
        // Lives only in this block: destroyed on each way out, and before the pooled connection
        // below is opened.
        Connection db(fdo::DbPool::CreateConnection(databasePath, nullptr, nullptr, true),
                      &fdo::DbPool::DestroyConnection);
        if (!db) {
            ORV_LOG_ERROR("Failed to open the database file " << path);
            return false;
        }
        const std::string schemaPath = W2A_SLOW(explodedFolder) + "/schema";
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(schemaPath.c_str(), "rb"),
                                                             &std::fclose);
        if (!file)
            return false;
        fdo::DatabaseDef schema;
        if (!ReadSchema(schema, file.get()))
            return false;
        file.reset();
        if (!db->SetSchema(schema)) {
            ORV_LOG_ERROR("Failed to set database schema for " << path);
            return false;
        }
        // Before any row: the journal records every row inserted.
        DbJournal::InstallJournal(db.get(), schema);
    }
    // The rows go in through a connection opened after the schema was set.
    fdo::Database* pooled = fdo::DbPool::GetConnection(databasePath, nullptr, nullptr, true);
    if (!pooled) {
        ORV_LOG_ERROR("Failed to open the database file " << path);
        return false;
    }
    DeserializeTables(pooled, explodedFolder);
    // A one-off: no connection to the new file stays open in the pool.
    fdo::DbPool::ReleaseConnection(pooled, true);
    return true;
}

} // namespace orv
