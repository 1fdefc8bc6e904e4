/*
 * Builds the meshes and instances of styled sketches. Stored markups are read from the database
 * into a style and passed to the same builder that takes a sketch directly, so both follow one
 * path. The builder rounds the corners if asked, then branches by geometry: areas are triangulated
 * and draped, lines become walls, tubes or draped ribbons, and points become instanced models.
 * Heights come from the run's shared ground, and materials from the run's cache. A false result
 * travels up through all of these steps to end the work once the run refuses an object.
 */
#include "MarkupBuilder.h"

#include <algorithm>
#include <memory>

#include "FeatureCursor.h"
#include "GenerationRun.h"
#include "GroundHeight.h"
#include "MeshBuilder.h"
#include "Shapes.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"
#include "townweave/DefaultStyles.h"
#include "townweave/MarkupStyle.h"

namespace Townweave {

namespace {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Box2d = orv::BBox<2, double>;

// The curve parameter of the rounded corners, as the draw tools smooth their sketches.
constexpr double kSmoothingCurve = 3.0;

// A sketch without a class type is drawn in the style of type 104.
DefaultStyles::ClassStyle ClassStyleOf(const orv::MarkupStyle& style) {
    return DefaultStyles::ForClass(style.classType > 0 ? style.classType : 104);
}

orv::Color4B ColorOf(const orv::MarkupStyle& style) {
    // Zero stands for no colour given, so fully transparent black cannot be asked for.
    if (style.color == 0)
        return ClassStyleOf(style).color;
    // The top byte goes last: 0x80FF4000 becomes 255, 64, 0, 128.
    const std::uint32_t c = style.color;
    return orv::Color4B(static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                        static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 24));
}

// Texture coordinates from the world position: the image repeats every `scale` units.
void WorldTexture(orv::TriangleMesh& mesh, double scale) {
    // Zero, negative and NaN scales would spoil the division below.
    if (!(scale > 0))
        scale = 1.0;
    // Makes one coordinate for each position, so it must run after the mesh has its final
    // vertices. At scale 2 the position (6, 4) gives (3, -2).
    auto& uv = mesh.texCoords[0];
    uv.clear();
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i)
        uv.push_back(Vec2d(mesh.positions[i][0] / scale, -mesh.positions[i][1] / scale));
}

// An invalid clip box means no clipping, and every point passes.
bool Inside(const Box2d& clip, double x, double y) {
    return !clip.isValid() || clip.contains(Vec2d(x, y));
}

// An empty mesh counts as success and opens no object. The mesh stays with the caller, whose local
// variable it is, so the pointer handed over lasts no longer than the caller's function.
bool Emit(GenerationRun& run, std::int64_t id, orv::TriangleMesh& mesh,
          const orv::EffectDefinition* material) {
    if (mesh.indices.empty())
        return true;
    orv::TriangleMeshTool::ComputeBBox(mesh);
    if (!run.beginObject(id))
        return false;
    run.processor().AddMesh(run.objectLOD(), &mesh, material);
    run.endObject();
    return true;
}

// The polygons are collected as one flat list of triangle corners, which draping then cuts to the
// clip box and sets on the ground. Water is decided first, so a fill file has no effect on it.
bool Area(GenerationRun& run, std::int64_t id, const orv::GeometryBuffer& g,
          const orv::MarkupStyle& style, const Box2d& clip) {
    std::vector<Vec2d> corners;
    for (const Polygon2& polygon : Shapes::Polygons(g))
        TriangulatePolygon(polygon, corners);
    orv::TriangleMesh mesh;
    const orv::Color4B color = ColorOf(style);
    if (style.classType == 201) {
        Shapes::Drape(corners, clip, &run.ground(), style.heightOffset, false, mesh);
        return Emit(run, id, mesh, run.waterEffect(color));
    }
    Shapes::Drape(corners, clip, &run.ground(), style.heightOffset, true, mesh);
    if (style.fillFile.empty())
        return Emit(run, id, mesh, run.colorEffect(color));
    // Must follow the draping, which makes the vertices that the coordinates are computed from.
    WorldTexture(mesh, style.fillScale);
    return Emit(run, id, mesh, run.assetTextureEffect(style.fillFile, color));
}

// Walls and tubes are cut as lines and built piece by piece; everything else is widened to a flat
// ribbon first and cut while it is draped.
bool Line(GenerationRun& run, std::int64_t id, const orv::GeometryBuffer& g,
          const orv::MarkupStyle& style, const Box2d& clip) {
    const DefaultStyles::ClassStyle classStyle = ClassStyleOf(style);
    const orv::Color4B color = ColorOf(style);
    orv::TriangleMesh mesh;
    if (style.classType == 207 || style.classType == 209) {
        for (const Shapes::Polyline3& line : Shapes::Polylines(g)) {
            for (Shapes::Polyline3& piece : Shapes::ClipPolyline(line, clip)) {
                for (Vec3d& p : piece) {
                    double z = 0;
                    // The sketch's own height is replaced, by the ground or by 0 where there is
                    // none, before the offset is added.
                    p[2] = (run.ground().at(p[0], p[1], z) ? z : 0.0) + style.heightOffset;
                }
                // The vertical scale changes a wall's height but not its thickness; a tube's
                // diameter follows the horizontal scale.
                if (style.classType == 207)
                    Shapes::Wall(piece, classStyle.width, classStyle.height * style.scaleY, mesh);
                else
                    Shapes::Tube(piece, classStyle.width * style.scaleX, mesh);
            }
        }
        return Emit(run, id, mesh, run.colorEffect(color));
    }
    // Classes without a width of their own borrow that of type 104, as a ribbon of width 0 would
    // have no surface.
    const double base =
        classStyle.width > 0 ? classStyle.width : DefaultStyles::ForClass(104).width;
    const double width = base * style.scaleX;
    std::vector<Vec2d> corners;
    for (const Shapes::Polyline3& line : Shapes::Polylines(g))
        Shapes::Ribbon(line, width, corners);
    if (style.classType == 201) {
        // Water given as lines: a stream of water as wide as the class's, times the scale.
        Shapes::Drape(corners, clip, &run.ground(), style.heightOffset, false, mesh);
        return Emit(run, id, mesh, run.waterEffect(color));
    }
    Shapes::Drape(corners, clip, &run.ground(), style.heightOffset, true, mesh);
    if (style.strokeFile.empty())
        return Emit(run, id, mesh, run.colorEffect(color));
    // The stroke image repeats at the ribbon's width, so a ribbon 4 wide repeats it every 4 units.
    // It is laid out along the world axes, not along the line.
    WorldTexture(mesh, width);
    return Emit(run, id, mesh, run.assetTextureEffect(style.strokeFile, color));
}

// Puts one model at each point inside the clip box, all in a single object that is opened by the
// first of them. If none is inside, no object is made and the result is still true.
bool Points(GenerationRun& run, std::int64_t id, const orv::GeometryBuffer& g,
            const orv::MarkupStyle& style, const Box2d& clip) {
    const DefaultStyles::ClassStyle classStyle = ClassStyleOf(style);
    const std::wstring model =
        classStyle.model.empty() ? orv::BuiltInStyles::InstanceModelID() : classStyle.model;
    const double size = classStyle.height > 0 ? classStyle.height : 1.0;
    bool begun = false;
    for (int i = 0; i < g.point_count(); ++i) {
        const double x = g.x_coord(i), y = g.y_coord(i);
        if (!Inside(clip, x, y))
            continue;
        double z = 0;
        // The condition is evaluated before z is read, so the height written by the ground query
        // is the one used.
        z = (run.ground().at(x, y, z) ? z : 0.0) + style.heightOffset;
        if (!begun) {
            if (!run.beginObject(id))
                return false;
            begun = true;
        }
        // The horizontal scale serves both x and y: size 2 with scales 1.5 and 3 gives (3, 3, 6).
        const Vec3d scale(size * style.scaleX, size * style.scaleX, size * style.scaleY);
        run.processor().AddInstanceMesh(run.objectLOD(), Placement(Vec3d(x, y, z), 0.0, scale),
                                        model.c_str());
    }
    if (begun)
        run.endObject();
    return true;
}

// The sketch with its corners rounded as the style asks (the draw tools show it so), each
// geometry of it on its own. Null when the style asks for no smoothing.
std::unique_ptr<orv::GeometryBuffer> Smoothed(const orv::GeometryBuffer& g, double fraction) {
    if (!(fraction > 0.0))
        return nullptr;
    // Beyond half a segment the cut points of its two ends would cross.
    fraction = std::min(fraction, 0.5);
    auto out = std::make_unique<orv::GeometryBuffer>(
        g.point_count() * 8, g.hasZ() ? FdoDimensionality_Z : FdoDimensionality_XY, !g.Is3D());
    // The type is copied so that the rounded sketch takes the same branch in BuildMarkup as the
    // original.
    out->SetGeometryType(g.geom_type());
    // Contours are numbered through the whole buffer, while a geometry knows just its own count.
    // With counts 2 and 1, the first geometry covers contours 0 and 1 and the second covers
    // contour 2.
    int contour = 0;
    for (int geometry = 0; geometry < g.geom_count(); ++geometry) {
        out->NewGeometry();
        const int count = g.geom_size(geometry);
        for (int c = contour; c < contour + count && c < g.cntr_count(); ++c) {
            // The end index is inclusive, hence the added one: points 4 to 9 are six.
            orv::GeometryBuffer one(g.contour_end_point(c) - g.contour_start_point(c) + 1,
                                    FdoDimensionality_Z);
            for (int i = g.contour_start_point(c); i <= g.contour_end_point(c); ++i) {
                if (i == g.contour_start_point(c))
                    one.LineBuffer::MoveTo(g.x_coord(i), g.y_coord(i), g.z_coord(i));
                else
                    one.LineBuffer::LineTo(g.x_coord(i), g.y_coord(i), g.z_coord(i));
            }
            // Each contour is rounded from a buffer of its own, so no corner is formed between the
            // end of one ring and the start of the next.
            orv::GeometryBuffer::SmoothPolygon(out.get(), &one, fraction, kSmoothingCurve);
        }
        contour += count;
    }
    return out;
}

} // namespace

// Geometry that is neither area, line nor point is skipped with true, so false is left to mean
// that the run refused an object. Points are not smoothed, having no corners.
bool BuildMarkup(GenerationRun& run, std::int64_t id, const orv::GeometryBuffer& sketch,
                 const orv::MarkupStyle& style, const orv::BBox<2, double>& clip) {
    std::unique_ptr<orv::GeometryBuffer> smoothed;
    if (!Shapes::IsPoint(sketch))
        smoothed = Smoothed(sketch, style.smoothParam);
    // Refers into the smoothed buffer when there is one, so that buffer has to live until the
    // calls below return.
    const orv::GeometryBuffer& geometry = smoothed ? *smoothed : sketch;
    if (Shapes::IsArea(geometry))
        return Area(run, id, geometry, style, clip);
    if (Shapes::IsLine(geometry))
        return Line(run, id, geometry, style, clip);
    if (Shapes::IsPoint(geometry))
        return Points(run, id, geometry, style, clip);
    return true;
}

void GenerateMarkups(GenerationRun& run, short classId) {
    FeatureCursor cursor(run, classId, run.region());
    while (cursor.next()) {
        const orv::GeometryBuffer& g = cursor.geometry();
        if (!run.takesArea(cursor.box()))
            continue;
        // A new style for each markup keeps values of the previous one from carrying over.
        orv::MarkupStyle style;
        style.assetType = cursor.text(orv::Markup::_AssetType);
        if (!style.assetType.empty()) {
            // An asset type that the schema does not know gives class type 0, which is then drawn
            // as type 104.
            const short assetClass = run.database().GetClassID(style.assetType);
            style.classType = assetClass >= 0 ? run.database().GetClassType(assetClass) : 0;
        }
        style.strokeFile = cursor.text(orv::Markup::_StrokeFile);
        style.fillFile = cursor.text(orv::Markup::_FillFile);
        style.scaleX = cursor.number(orv::Markup::_ScaleX, 1.0);
        style.scaleY = cursor.number(orv::Markup::_ScaleY, 1.0);
        style.smoothParam = cursor.number(orv::Markup::_Smoothing, 0.0);
        // A null colour becomes 0, which ColorOf reads as the colour of the class.
        style.color =
            cursor.isNull(orv::Markup::_Color)
                ? 0u
                : static_cast<std::uint32_t>(cursor.row().getInt64Value(orv::Markup::_Color));
        // The style's initial offset stays in force where the column has no value.
        style.heightOffset = cursor.number(orv::CityObject::_ElevationOffset, style.heightOffset);
        // Points go to the one region that holds them; areas and lines are cut at its edges.
        if (Shapes::IsPoint(g)) {
            if (!run.takesVolume(cursor.box()))
                continue;
            // The box test has already given the whole multipoint to this region, so it is built
            // unclipped; clipping here would drop points that no other region draws.
            if (!BuildMarkup(run, cursor.id(), g, style, orv::BBox<2, double>()))
                return;
        } else if (!BuildMarkup(run, cursor.id(), g, style, run.region())) {
            return;
        }
    }
}

} // namespace Townweave
