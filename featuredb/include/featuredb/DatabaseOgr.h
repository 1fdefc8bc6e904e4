#pragma once

#include "featuredb/Database.h"
#include "featuredb/FeatureDbExport.h"

class GDALDataset;

namespace fdo {

// An OGR data source seen as a database: one table per layer, schema
// "OGRDefaultSchema". Reads fully and writes single features; it never
// changes the source's schema.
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

    GDALDataset* m_dataSource = nullptr;
};

} // namespace fdo
