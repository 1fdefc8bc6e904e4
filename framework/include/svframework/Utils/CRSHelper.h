#pragma once

#include <memory>

#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class Database;
class ModelCity;
class OrvView;
class SRSCoordSys;
class SRSTransform;
class VeskGraphicsContext;

// The coordinate systems of one view of the open model: the database system, the tile-cache
// system with its origin (world coordinates are tile-cache coordinates minus that origin) and
// the user system. Reflects the model as it was when the helper was made.
class SVFRAMEWORK_EXPORT CRSHelper {
public:
    // A hit of HitTest; every coordinate not filled stays +infinity.
    struct SVFRAMEWORK_EXPORT Point {
        Point();
        Vec<3, float> scene;
        Vec<3, double> tileCache;
        Vec<3, double> user;
        Vec<3, double> database;
    };
    // What HitTest fills beyond the scene point; database and user points need the
    // tile-cache point (3, 5 or 7).
    enum EHitSelTransformations { TileCache = 1, Database = 2, User = 4 };

    // For the application's active document and view (empty systems without them).
    CRSHelper();
    explicit CRSHelper(OrvView* view);
    // For a model and the graphics context of a view showing it (may be null).
    CRSHelper(ModelCity* model, VeskGraphicsContext* gc);
    CRSHelper(const CRSHelper& other) = default;
    CRSHelper& operator=(const CRSHelper& other) = default;
    ~CRSHelper();

    std::shared_ptr<SRSCoordSys>& TileCRS();
    const std::shared_ptr<SRSCoordSys>& TileCRS() const;
    std::shared_ptr<SRSCoordSys>& DatabaseCRS();
    const std::shared_ptr<SRSCoordSys>& DatabaseCRS() const;
    const Vec<3, double>& TileCacheOffset() const;
    // The model's user system; empty without a model.
    const std::shared_ptr<SRSCoordSys>& UserCRS() const { return m_userCRS; }

    // Each answers true; a missing or identical system copies the point unchanged.
    bool TransformTileCache2DB(const Vec<3, double>& source, Vec<3, double>& destination) const;
    bool TransformDB2TileCache(const Vec<3, double>& source, Vec<3, double>& destination) const;
    bool TransformTileCache2User(const Vec<3, double>& source, Vec<3, double>& destination) const;
    bool TransformWorld2TileCache(const Vec<3, float>& source, Vec<3, double>& destination) const;
    bool TransformTileCache2World(const Vec<3, double>& source, Vec<3, float>& destination) const;
    bool TransformDB2World(const Vec<3, double>& source, Vec<3, float>& destination) const;
    bool TransformWorld2User(const Vec<3, float>& source, Vec<3, double>& destination) const;
    bool TransformWorld2DB(const Vec<3, float>& source, Vec<3, double>& destination) const;

    // The scene point under pixel (x, y) and, by the flags, its other forms; false over
    // empty sky or without a graphics context.
    bool HitTest(int x, int y, Point& point, EHitSelTransformations flags) const;

private:
    void init(ModelCity* model, VeskGraphicsContext* gc);

    VeskGraphicsContext* m_gc = nullptr;
    std::shared_ptr<SRSCoordSys> m_tileCRS;
    std::shared_ptr<SRSCoordSys> m_dbCRS;
    std::shared_ptr<SRSCoordSys> m_userCRS;
    mutable std::shared_ptr<SRSTransform> m_tileToUser;
    Vec<3, double> m_offset;
    std::shared_ptr<ModelCity> m_model;
};

} // namespace orv
