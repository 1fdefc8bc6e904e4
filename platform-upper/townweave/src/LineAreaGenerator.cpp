#include "LineAreaGenerator.h"

#include <cstdint>

#include "FeatureCursor.h"
#include "GenerationRun.h"
#include "GroundHeight.h"
#include "Shapes.h"
#include "svdata/CityObject.h"
#include "svmeshbase/EffectDefinitionUtil.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"
#include "townweave/DefaultStyles.h"

namespace Townweave {

namespace {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;

// Draped classes lie this far above the ground, in this order from the bottom, so that where
// they overlap the upper one shows: parcels, water, roads, railways.
double Lift(int classType) {
    switch (classType) {
    case 202:
        return 0.02;
    case 201:
        return 0.04;
    case 205:
        return 0.06;
    case 206:
        return 0.08;
    default:
        return 0.0;
    }
}

// A value of the feature when it is positive, else the style's.
double Positive(const FeatureCursor& f, const wchar_t* column, double style) {
    const double v = f.number(column, 0.0);
    return v > 0 ? v : style;
}

// Hands one mesh over as the feature's object; false once the run was cancelled.
bool Emit(GenerationRun& run, std::int64_t id, orv::TriangleMesh& mesh,
          const orv::EffectDefinition* material) {
    if (mesh.indices.empty())
        return true;
    orv::TriangleMeshTool::ComputeBBox(mesh);
    if (!run.beginObject(id))
        return false;
    // A material with a hint (water) is a part of the feature that carries the hint in its
    // identity: the pictures of inner tiles find their water through it and draw it as water,
    // not as the flat colour it was pictured in.
    const int hint = material ? int(orv::EffectDefinitionUtil::GetMaterialHint(*material)) : 0;
    if (hint != 0 && !run.beginObject(std::int64_t(std::uint16_t(hint)) << 32)) {
        run.endObject();
        return false;
    }
    run.processor().AddMesh(run.objectLOD(), &mesh, material);
    if (hint != 0)
        run.endObject();
    run.endObject();
    return true;
}

// The polyline's points set on the ground (lines given without heights) or kept at their
// own heights, raised by the offset.
void Ground(GenerationRun& run, Shapes::Polyline3& line, bool onGround, double offset) {
    for (Vec3d& p : line) {
        if (onGround) {
            double z = 0;
            p[2] = run.ground().at(p[0], p[1], z) ? z : 0.0;
        }
        p[2] += offset;
    }
}

} // namespace

void GenerateAreas(GenerationRun& run, short classId, int classType) {
    const DefaultStyles::ClassStyle style = DefaultStyles::ForClass(classType);
    const orv::EffectDefinition* material =
        classType == 201 ? run.waterEffect(style.color) : run.colorEffect(style.color);
    FeatureCursor cursor(run, classId, run.region());
    while (cursor.next()) {
        if (!Shapes::IsArea(cursor.geometry()) || !run.takesArea(cursor.box()))
            continue;
        std::vector<Vec2d> corners;
        for (const Polygon2& polygon : Shapes::Polygons(cursor.geometry()))
            TriangulatePolygon(polygon, corners);
        const double lift = Lift(classType) + cursor.number(orv::CityObject::_ElevationOffset, 0.0);
        orv::TriangleMesh mesh;
        // The water effect lights nothing: positions are all it reads.
        Shapes::Drape(corners, run.region(), &run.ground(), lift, classType != 201, mesh);
        if (!Emit(run, cursor.id(), mesh, material))
            return;
    }
}

void GenerateLines(GenerationRun& run, short classId, int classType) {
    const DefaultStyles::ClassStyle style = DefaultStyles::ForClass(classType);
    const orv::EffectDefinition* material =
        classType == 201 ? run.waterEffect(style.color) : run.colorEffect(style.color);
    FeatureCursor cursor(run, classId, run.region());
    while (cursor.next()) {
        const orv::GeometryBuffer& g = cursor.geometry();
        if (!Shapes::IsLine(g) || !run.takesArea(cursor.box()))
            continue;
        const double offset = cursor.number(orv::CityObject::_ElevationOffset, 0.0);
        orv::TriangleMesh mesh;
        switch (classType) {
        case 201:
        case 205:
        case 206: {
            const double width = Positive(cursor, orv::TransportationBase::_Width, style.width);
            std::vector<Vec2d> corners;
            for (const Shapes::Polyline3& line : Shapes::Polylines(g))
                Shapes::Ribbon(line, width, corners);
            // The water effect lights nothing: positions are all it reads.
            Shapes::Drape(corners, run.region(), &run.ground(), Lift(classType) + offset,
                          classType != 201, mesh);
            break;
        }
        case 207: {
            const double height = Positive(cursor, L"_Height", style.height);
            for (const Shapes::Polyline3& line : Shapes::Polylines(g))
                for (Shapes::Polyline3& piece : Shapes::ClipPolyline(line, run.region())) {
                    Ground(run, piece, true, offset);
                    Shapes::Wall(piece, style.width, height, mesh);
                }
            break;
        }
        case 209: {
            const double diameter = Positive(cursor, orv::Pipeline::_Diameter, style.width);
            // Pipes given with heights run along them; others lie on the ground.
            const bool onGround = !g.Is3D();
            for (const Shapes::Polyline3& line : Shapes::Polylines(g))
                for (Shapes::Polyline3& piece : Shapes::ClipPolyline(line, run.region())) {
                    Ground(run, piece, onGround, offset + (onGround ? diameter / 2 : 0.0));
                    Shapes::Tube(piece, diameter, mesh);
                }
            break;
        }
        default:
            break;
        }
        if (!Emit(run, cursor.id(), mesh, material))
            return;
    }
}

} // namespace Townweave
