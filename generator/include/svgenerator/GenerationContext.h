#pragma once

#include <memory>
#include <string>

#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

class Database;
class IGenerationView;
class SRSCoordSys;

// What every step of one generation run knows about the model: its database, the folder of
// styles and assets, the view that shows the tiles, the database's coordinate system and the
// preferred generator level of detail. Filled once, then only read (but for the LOD).
class SVGENERATOR_EXPORT GenerationContext {
public:
    // The coordinate system is the one of the city class's geometry column; a schema without
    // it leaves the context without one (generation then works in database coordinates).
    GenerationContext(const std::shared_ptr<Database>& db, const std::wstring& resourcePath,
                      IGenerationView* view);
    GenerationContext(const GenerationContext& other) = default;
    GenerationContext& operator=(const GenerationContext& other) = default;
    virtual ~GenerationContext();

    const std::shared_ptr<Database>& FeatureDb() const { return m_db; }
    const std::wstring& ResourcePath() const { return m_resourcePath; }
    IGenerationView* GC() const { return m_view; }
    TileSetInfo::GeneratorLOD PreferredLOD() const { return m_lod; }
    void SetPreferredLOD(TileSetInfo::GeneratorLOD lod) { m_lod = lod; }
    std::shared_ptr<SRSCoordSys> DatabaseSRS() const { return m_srs; }
    // The model's data folder as the database reports it now (ends with "/").
    std::wstring CityDataPath() const;

private:
    IGenerationView* m_view;
    std::shared_ptr<Database> m_db;
    std::wstring m_resourcePath;
    std::shared_ptr<SRSCoordSys> m_srs;
    TileSetInfo::GeneratorLOD m_lod = TileSetInfo::LOD_Medium;
};

} // namespace orv
