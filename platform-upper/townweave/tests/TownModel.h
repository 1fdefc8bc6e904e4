/*
 * Gives each test its own copy of the prebuilt empty town, opened as a database, and inserts
 * features into it with short calls. The constructor copies and opens the model and, unless told
 * otherwise, lays the planar terrain under it. Point and building helpers build a geometry and
 * pass it to the general insert, which returns the new record's id. Terrain takes its own path,
 * because its heights live in a grid file in the model's resource folder that the record refers
 * to. Failures are recorded as non-fatal test failures, so a test runs on after one.
 */
#pragma once

// A small model made by a test: a 400 m square town in UTM zone 32N on a planar terrain
// grid, with whatever features the test adds.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Terrain.h"
#include "svtest/TempDir.h"

namespace twtest {

constexpr double kX0 = 500000.0;
constexpr double kY0 = 5400000.0;
constexpr double kSide = 400.0;

// The planar ground of the town: linear in x and y, so that any triangulation of it
// interpolates it exactly.
inline double Plane(double x, double y) {
    // Heights run from 100 at the south-west corner to 100 + 4 + 8 = 112 at the north-east one.
    return 100.0 + 0.01 * (x - kX0) + 0.02 * (y - kY0);
}

class TownModel {
public:
    using Extra = std::function<void(orv::DatabaseObject&)>;

    explicit TownModel(bool withTerrain = true) {
        path = CopyModel(Template(), dir.path(), "town");
        db = std::make_shared<orv::Database>();
        // After a failed open the object still exists with a non-null db, but no terrain is added.
        if (!db->Open(svtest::WidenUtf8(path))) {
            ADD_FAILURE() << "cannot open the model";
            return;
        }
        // 42 cells of 10 m starting 10 m before the origin reach 410 m past it, so the ground
        // overlaps the town by 10 m on every side.
        if (withTerrain)
            addGridTerrain(L"plane.asc", Plane, 10.0, kX0 - 10, kY0 - 10, 42, 42);
    }

    // The empty town, made when the tests were built.
    static std::string Template() { return std::string(SV_TOWNWEAVE_MODELS) + "/town.svdb"; }

    static Box2d extent() { return Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + kSide, kY0 + kSide)); }

    // A file in the model's resource folder; its stored path.
    std::wstring resource(const std::string& name, std::string* absolute = nullptr) {
        const std::wstring stored = L"/Resources/test/" + svtest::WidenUtf8(name);
        const std::string file = orv::W2A_SLOW(db->ResolveInternalResourcePath(stored));
        // Only the folder is made here; the caller writes the file itself, through the absolute
        // path.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        if (absolute)
            *absolute = file;
        return stored;
    }

    std::int64_t addGridTerrain(const std::wstring& name,
                                const std::function<double(double, double)>& f, double cell,
                                double x0, double y0, int cols, int rows, int priority = 0) {
        std::string file;
        const std::wstring stored = resource(orv::W2A_SLOW(name), &file);
        WriteGrid(file, x0, y0, cell, cols, rows, f);
        orv::TerrainSurface s(db);
        // The footprint is derived from the same origin, cell size and counts as the grid file, so
        // the two must change together.
        s.setGeometry(orv::FgfWriter::Rectangle(
            Box2d(Vec2d(x0, y0), Vec2d(x0 + cols * cell, y0 + rows * cell))));
        s.setValue(orv::TerrainSurface::_SurfaceFile, stored);
        s.setCoordSysCode(L"UTM84-32N");
        s.setPriority(priority);
        std::int64_t id = 0;
        EXPECT_TRUE(s.insert(&id));
        return id;
    }

    std::int64_t add(const wchar_t* className, const std::vector<unsigned char>& geometry,
                     const Extra& extra = Extra()) {
        orv::DatabaseObject o(db, className);
        o.setGeometry(geometry);
        // Runs last before the insert, so it can add attributes or replace the geometry. The test
        // is needed because calling an empty std::function throws.
        if (extra)
            extra(o);
        std::int64_t id = 0;
        EXPECT_TRUE(o.insert(&id)) << "insert into " << orv::W2A_SLOW(className);
        return id;
    }

    std::int64_t addPoint(const wchar_t* className, double x, double y,
                          const Extra& extra = Extra()) {
        return add(className, orv::FgfWriter::Point(Vec3d(x, y, 0), false), extra);
    }

    std::int64_t addBuilding(double x, double y, double w, double d, double height,
                             double roofHeight, const wchar_t* roofType,
                             const Extra& extra = Extra()) {
        // (x, y) is the south-west corner for positive w and d; the corners run counterclockwise
        // and the first is not repeated.
        const std::vector<Vec3d> ring = {Vec3d(x, y, 0), Vec3d(x + w, y, 0), Vec3d(x + w, y + d, 0),
                                         Vec3d(x, y + d, 0)};
        return add(L"Buildings", orv::FgfWriter::Polygon({ring}, false),
                   [&](orv::DatabaseObject& o) {
                       o.setValue(orv::Building::_Height, height);
                       o.setValue(orv::Building::_RoofHeight, roofHeight);
                       o.setValue(orv::Building::_RoofType, roofType);
                       // The caller's extra comes after the three roof and height values, so it
                       // can override them.
                       if (extra)
                           extra(o);
                   });
    }

    short classId(const wchar_t* name) const { return db->GetClassID(name); }

    // Declared before db, so db is destroyed first and gives up its reference before the folder
    // object goes.
    svtest::TempDir dir;
    std::string path;
    std::shared_ptr<orv::Database> db;
};

} // namespace twtest
