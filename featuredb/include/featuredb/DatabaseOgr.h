#pragma once

#include "featuredb/Database.h"
#include "featuredb/FeatureDbExport.h"

#include <string>

class GDALDataset;

namespace fdo {

// An OGR data source seen as a database: one table per layer, schema
// "OGRDefaultSchema". Reads fully and writes single features; it never
// changes the source's schema. The source is opened for reading; one that
// may be written is opened again for update at its first write, so that a
// source only read is left as it was.
class FEATUREDB_EXPORT DatabaseOgr : public Database {
public:
    DatabaseOgr() = default;
    ~DatabaseOgr() override;

    // The provider and configuration are not used.
    bool Connect(const wchar_t* connection, const wchar_t* provider, const wchar_t* configuration,
                 bool readOnly, bool loadSchema) override;
    void Disconnect() override;
    bool SetSchema(const DatabaseDef& def) override;
    Table* DuplicateTable(Table* table) override;
    void DestroyTable(Table* table) override;

    // Registers every OGR driver; once per process, whoever asks first.
    static void RegisterDrivers();

private:
    void BuildSchema();
    static GDALDataset* Open(const std::wstring& source, bool update);
    static void ReportOpenFailure(const std::wstring& source, bool readOnly);
    // Opens the source for update (once) and moves every table it still lists to it.
    bool MakeWritable();

    GDALDataset* m_dataSource = nullptr;
    GDALDataset* m_readSource = nullptr; // kept for tables the update source no longer lists
    bool m_canWrite = false;             // connected without the read-only flag
    bool m_writing = false;              // opened for update
};

} // namespace fdo
