#pragma once

#include <cstdint>
#include <memory>

#include "Vesk/Objects.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svgenerator/SvGeneratorExport.h"

class LineBuffer;

namespace Townweave {
class GenerationContext;
}

namespace Vesk {
namespace Graphics {
class GroupNode;
}
} // namespace Vesk

namespace orv {

class Database;
class GeometryBuffer;
class ISketchView;
class SRSCoordSys;
class VeskModelProcessor;
struct MarkupStyle;

// One snap result. On entry the distance is the largest one to accept (a candidate must be
// strictly nearer); on exit the distance from the query point to the snapped position.
struct SnapPoint {
    double x = 0.0;
    double y = 0.0;
    // The vertex, or the first vertex of the edge, snapped to; -1 when nothing snapped.
    std::int32_t index = -1;
    // 0 nothing, 2 edge, 4 vertex, 8 grid.
    std::int32_t kind = 0;
    double distance = 0.0;
};

// The sketch generator of the draw and edit tools of one model and view: snaps points to the
// edges and corners of the model's features or to a grid, inserts and removes sketch
// points, and turns a temporary polygon with a markup style into scene nodes of the view.
// Used on the view's thread only.
class SVGENERATOR_EXPORT PlaygroundGenerator {
public:
    // Snap flags.
    enum : int { SnapEdge = 2, SnapVertex = 4, SnapGridFlag = 8 };

    PlaygroundGenerator(const std::shared_ptr<Database>& database, ISketchView* view,
                        const std::shared_ptr<SRSCoordSys>& databaseSrs);
    virtual ~PlaygroundGenerator();
    PlaygroundGenerator(const PlaygroundGenerator&) = delete;
    PlaygroundGenerator& operator=(const PlaygroundGenerator&) = delete;

    const std::shared_ptr<Database>& GetDb() const { return m_database; }
    ISketchView* View() const { return m_view; }
    // From the model's first layer record; empty and zero without one.
    const BBox<2, double>& CityExtent() const { return m_cityExtent; }
    const Vec<3, double>& CityOrigin() const { return m_cityOrigin; }

    // Snaps the point (target coordinates) to the features of the class type within the
    // distance, or else, with the grid flag, to the grid of the reference line, which must
    // then be given. The snapped point takes the terrain's height. False, point unchanged,
    // when nothing snapped.
    bool SnapGeom(Vec<3, double>& point, LineBuffer* gridReference, int classType, int flags,
                  double distance);
    // Improves the snap point from the line's vertices (flag 4) and edges (flag 2).
    static void SnapPolyline(SnapPoint& snap, const Vec<2, double>& point, const LineBuffer& line,
                             int flags);
    // Snaps to the grid of the given step whose origin is the line's first point and whose x
    // axis runs to its second point.
    static void SnapGrid(SnapPoint& snap, const Vec<2, double>& point,
                         const LineBuffer& gridReference, double step);

    // Inserts the point on the nearest edge of the source; false when nothing was written.
    bool AddPoint(const Vec<3, double>& point, const GeometryBuffer& source,
                  GeometryBuffer& result);
    // Removes the vertex nearest to the point (within 5 units); false when nothing was
    // written.
    bool RemovePoint(const Vec<3, double>& point, const GeometryBuffer& source,
                     GeometryBuffer& result);

    // The polygon in the style, without fill texture, as a new group node for the caller;
    // without children when nothing was made.
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode>
    StylizeTemporaryPolygon2D(const GeometryBuffer* polygon, const MarkupStyle* style);

private:
    std::unique_ptr<Townweave::GenerationContext> m_context;
    std::unique_ptr<VeskModelProcessor> m_processor;
    ISketchView* m_view;
    std::shared_ptr<Database> m_database;
    BBox<2, double> m_cityExtent;
    Vec<3, double> m_cityOrigin = Vec<3, double>(0.0);
};

} // namespace orv
