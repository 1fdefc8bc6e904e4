/*
 * Converts points between the float scene, the tile cache, the database and the user's coordinate
 * system. The tile cache is the hub: the scene differs from it by an offset alone, while the
 * database and user systems are reached through an SRSTransform. init() gathers the offset and the
 * coordinate systems once, and the conversions then work on those members. HitTest starts from a
 * pixel and runs the same chain as far as the flags ask.
 */
#include "svframework/Utils/CRSHelper.h"

#include <limits>
#include <string>

#include "Utils/SceneHit.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"

namespace orv {

namespace {

// Copies the point, transformed when there is a transform (whose answer is not passed on).
void Convert(const std::shared_ptr<SRSTransform>& transform, const Vec<3, double>& source,
             Vec<3, double>& destination) {
    // The copy comes first, so a null transform leaves the point unchanged, and source and
    // destination may be the same object.
    destination = source;
    if (transform)
        transform->Transform(destination);
}

} // namespace

// Infinity marks a space that was not computed, so a caller can tell it from a real coordinate
// such as zero.
CRSHelper::Point::Point()
    : scene(std::numeric_limits<float>::infinity()),
      tileCache(std::numeric_limits<double>::infinity()),
      user(std::numeric_limits<double>::infinity()),
      database(std::numeric_limits<double>::infinity()) {}

CRSHelper::CRSHelper() : m_offset(0.0) {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (document) {
        m_model = document->City();
        init(m_model.get(), view ? view->GetGC() : nullptr);
    }
}

CRSHelper::CRSHelper(OrvView* view) : m_offset(0.0) {
    OrvDocument* document = view ? view->Document() : nullptr;
    if (document) {
        m_model = document->City();
        init(m_model.get(), view->GetGC());
    }
}

CRSHelper::CRSHelper(ModelCity* model, VeskGraphicsContext* gc) : m_offset(0.0) {
    init(model, gc);
}

CRSHelper::~CRSHelper() = default;

void CRSHelper::init(ModelCity* model, VeskGraphicsContext* gc) {
    // Stored before the model is checked, so HitTest has its context even when there is no model
    // or database.
    m_gc = gc;
    if (!model || !model->Db())
        return;
    {
        Layer layer(model->Db());
        // Only the first layer read is used: its origin and coordinate system stand for the whole
        // tile cache. With no layer the offset stays zero and the tile system stays unset.
        if (layer.querySequential(nullptr, nullptr) && layer.readNext()) {
            const std::wstring wkt = layer.getSrsWkt();
            if (!wkt.empty())
                m_tileCRS = SRSCoordSys::Create(wkt);
            m_offset = layer.getOrigin();
        }
        layer.endQuery();
    }
    m_dbCRS = model->Db()->GetCoordinateSystem();
    m_userCRS = model->getUserCS();
}

std::shared_ptr<SRSCoordSys>& CRSHelper::TileCRS() {
    return m_tileCRS;
}

const std::shared_ptr<SRSCoordSys>& CRSHelper::TileCRS() const {
    return m_tileCRS;
}

std::shared_ptr<SRSCoordSys>& CRSHelper::DatabaseCRS() {
    return m_dbCRS;
}

const std::shared_ptr<SRSCoordSys>& CRSHelper::DatabaseCRS() const {
    return m_dbCRS;
}

const Vec<3, double>& CRSHelper::TileCacheOffset() const {
    return m_offset;
}

bool CRSHelper::TransformTileCache2DB(const Vec<3, double>& source,
                                      Vec<3, double>& destination) const {
    Convert(SRSTransform::Create(m_tileCRS, m_dbCRS), source, destination);
    return true;
}

bool CRSHelper::TransformDB2TileCache(const Vec<3, double>& source,
                                      Vec<3, double>& destination) const {
    Convert(SRSTransform::Create(m_dbCRS, m_tileCRS), source, destination);
    return true;
}

bool CRSHelper::TransformTileCache2User(const Vec<3, double>& source,
                                        Vec<3, double>& destination) const {
    // This transform is created on first use and then reused, whereas the database conversions
    // create theirs on each call.
    if (!m_tileToUser)
        m_tileToUser = SRSTransform::Create(m_tileCRS, m_userCRS);
    Convert(m_tileToUser, source, destination);
    return true;
}

bool CRSHelper::TransformWorld2TileCache(const Vec<3, float>& source,
                                         Vec<3, double>& destination) const {
    for (int i = 0; i < 3; ++i)
        destination[i] = static_cast<double>(source[i]) + m_offset[i];
    return true;
}

bool CRSHelper::TransformTileCache2World(const Vec<3, double>& source,
                                         Vec<3, float>& destination) const {
    // The subtraction is done in double and only the small remainder is narrowed. Near 4500000 a
    // float moves in steps of 0.5, so 4500000.25 could not be held, but with an origin of 4500000
    // the result is exactly 0.25.
    for (int i = 0; i < 3; ++i)
        destination[i] = static_cast<float>(source[i] - m_offset[i]);
    return true;
}

bool CRSHelper::TransformDB2World(const Vec<3, double>& source, Vec<3, float>& destination) const {
    // There is no direct transform to the scene, since scene coordinates are defined only relative
    // to the tile cache origin.
    Vec<3, double> tile;
    TransformDB2TileCache(source, tile);
    return TransformTileCache2World(tile, destination);
}

bool CRSHelper::TransformWorld2User(const Vec<3, float>& source,
                                    Vec<3, double>& destination) const {
    Vec<3, double> tile;
    TransformWorld2TileCache(source, tile);
    return TransformTileCache2User(tile, destination);
}

bool CRSHelper::TransformWorld2DB(const Vec<3, float>& source, Vec<3, double>& destination) const {
    Vec<3, double> tile;
    TransformWorld2TileCache(source, tile);
    return TransformTileCache2DB(tile, destination);
}

bool CRSHelper::HitTest(int x, int y, Point& point, EHitSelTransformations flags) const {
    // Reset first, so that a miss leaves infinities rather than the values of an earlier hit.
    point = Point();
    Vec<3, float> hit;
    if (!SceneHitAtPixel(m_gc, x, y, hit))
        return false;
    point.scene = hit;
    // The database and user points are derived from the tile cache point, so without the TileCache
    // bit their flags are not looked at.
    if (!(flags & TileCache))
        return true;
    TransformWorld2TileCache(point.scene, point.tileCache);
    if (flags & Database)
        TransformTileCache2DB(point.tileCache, point.database);
    if (flags & User)
        TransformTileCache2User(point.tileCache, point.user);
    return true;
}

} // namespace orv
