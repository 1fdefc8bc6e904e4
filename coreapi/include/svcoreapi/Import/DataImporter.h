#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"

#include <cstdint>

namespace orv {
namespace api {

struct DataImportConfig;

// The base of every importer: made by a configuration for one run, executed once, then read
// for the area that changed and the counts.
class SVCOREAPI_EXPORT DataImporter {
public:
    explicit DataImporter(DataImportConfig* config);
    virtual ~DataImporter();
    DataImporter(const DataImporter&) = delete;
    DataImporter& operator=(const DataImporter&) = delete;

    // The 3D extent of the source in its own coordinates.
    virtual BBox<3, double> srcExtent() const = 0;

    // False without running when the configuration is not complete or its source cannot be
    // reached; else the result of the run.
    bool execute();

    const BBox<2, double>& affectedArea() const { return m_affectedArea; }
    std::uint64_t inserted() const { return m_inserted; }
    std::uint64_t updated() const { return m_updated; }
    std::uint64_t removed() const { return m_removed; }

protected:
    virtual bool impl() = 0;

    DataImportConfig* m_config;
    BBox<2, double> m_affectedArea;
    std::uint64_t m_inserted = 0;
    std::uint64_t m_updated = 0;
    std::uint64_t m_removed = 0;
};

} // namespace api
} // namespace orv
