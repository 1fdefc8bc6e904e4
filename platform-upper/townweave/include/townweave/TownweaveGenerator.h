#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/sff/TileSetInfo.h"
#include "townweave/TownweaveExport.h"

namespace fdo {
class bvh;
class bvh_primitive_intersector;
} // namespace fdo

namespace orv {
class AtlasReplacer;
class Database;
class SRSCoordSys;
class SRSTransform;
class TextureCache;
} // namespace orv

namespace Townweave {

class IModelProcessor;

// Turns the city features of a region into meshes and instanced models for a model
// processor. Each call reads the model database anew and keeps nothing between calls; calls
// for different regions may run on several threads at once.
class TOWNWEAVE_EXPORT TownweaveGenerator {
public:
    // What one generation needs to know besides the region and the classes.
    class TOWNWEAVE_EXPORT Settings {
    public:
        Settings();
        Settings(const Settings& other);
        Settings& operator=(const Settings& other);
        ~Settings();

        // The model database the features come from.
        std::shared_ptr<orv::Database> database;
        // Level of detail: 0 blocks, 1 coloured roofs, 2 textured facades; 3 and 4 inner
        // tiles, made from the whole area of four leaf tiles (3 when the leaves are at 0).
        orv::TileSetInfo::GeneratorLOD lod = orv::TileSetInfo::LOD_Medium;
        // Size in target units of the area the output is made for (125 for a tile, the
        // diagonal of the box for an export); a thousandth of it is the smallest detail kept.
        double detail = 125.0;
        // Texture images by name, found in the resource path's assets; may be empty.
        std::shared_ptr<orv::TextureCache> textureCache;
        // The ground of the region (or of an area holding it) as a hierarchy over triangles
        // given relative to the origin below; instances and buildings stand on it. Both may
        // be empty: the terrain surfaces of the model are read instead.
        std::shared_ptr<fdo::bvh> groundBVH;
        std::shared_ptr<fdo::bvh_primitive_intersector> groundIntersector;
        std::shared_ptr<orv::AtlasReplacer> atlasReplacer;
        // The origin the ground hierarchy is relative to (the tile set's origin).
        orv::Vec<3, double> origin = orv::Vec<3, double>(0.0);
        // The edge of the tile the region was cut from, before the tile set's extent clipped
        // it (target units); 0 when the region is no tile's, and then the region's larger
        // side stands for it. Inner tiles draw their buildings as coarse as a tile of this
        // edge shows them (see GenerationRun::pixel).
        double tileEdge = 0.0;
        // Read between objects: once it is set, the generation ends the model and returns.
        const std::atomic<bool>* cancelFlag = nullptr;

        // The model's data folder; stored resource paths are resolved through the database.
        void setCityPath(const std::wstring& path);
        const std::wstring& getCityPath() const;
        // The folder of styles and assets.
        void setResourcePath(const std::wstring& path);
        const std::wstring& getResourcePath() const;
        // The database's coordinate system, then the target's (either may be empty: the
        // target is then the database's own).
        void setSrs(const std::shared_ptr<orv::SRSCoordSys>& database,
                    const std::shared_ptr<orv::SRSCoordSys>& target);
        const std::shared_ptr<orv::SRSCoordSys>& getDatabaseSrs() const;
        const std::shared_ptr<orv::SRSCoordSys>& getTargetSrs() const;
        // Empty when there is nothing to transform (a system missing, or both the same). A
        // transform serves one thread at a time.
        const std::shared_ptr<orv::SRSTransform>& db2target() const;
        const std::shared_ptr<orv::SRSTransform>& target2db() const;

        bool isCancelled() const;

    private:
        std::wstring m_cityPath;
        std::wstring m_resourcePath;
        std::shared_ptr<orv::SRSCoordSys> m_databaseSrs;
        std::shared_ptr<orv::SRSCoordSys> m_targetSrs;
        std::shared_ptr<orv::SRSTransform> m_db2target;
        std::shared_ptr<orv::SRSTransform> m_target2db;
    };

    // Feature ids per class id.
    using FeatureIDs = std::map<short, std::vector<std::int64_t>>;

    // Every city object of the classes inside the region (target coordinates), from
    // BeginModel to EndModel: surfaces and lines clipped to the region, points and volumes in
    // the region that holds the centre of their box (lower edges inside, upper edges outside
    // unless they are the city's own upper edges), so that the tiles of a quadtree share out
    // the objects exactly once. The generation time is the text of the tile set's generation
    // (empty or null for none). Classes this generator does not make are passed over.
    // Throws std::invalid_argument for settings without a database.
    static void generate(IModelProcessor& processor, const Settings& settings,
                         const orv::BBox<2, double>& region, const wchar_t* generationTime,
                         const std::vector<short>& classIds);
    // The listed features of the listed classes whose extent meets the region (edges
    // included), surfaces clipped to the region; for model export.
    static void generate(IModelProcessor& processor, const Settings& settings,
                         const orv::BBox<2, double>& region, const FeatureIDs& features);
};

} // namespace Townweave
