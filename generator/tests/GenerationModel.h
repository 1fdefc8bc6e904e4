/*
 * Creates a database in a temporary folder for one test, fills it with simple features and takes
 * it down again. The Model constructor makes the database, stores the city's extent and then
 * builds the generation context on it, and the helpers reach the data through the same shared db
 * pointer. If creation fails, a test failure is recorded and the context stays null, so tileSet,
 * which reads the context, needs a constructor that succeeded.
 */
#pragma once

// A small model database made by the tests themselves: a city in UTM zone 32N and helpers to
// put features into it and describe tile sets over it.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/sff/TileSetInfo.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svgenerator/GenerationContext.h"
#include "svtest/TempDir.h"

namespace gentest {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Box2d = orv::BBox<2, double>;

// 500000 is the easting of a UTM zone's central meridian, so small offsets from this corner stay
// well within zone 32N.
constexpr double kX0 = 500000.0;
constexpr double kY0 = 5400000.0;

struct Model {
    // Declared first and therefore destroyed last, after the database and context whose files lie
    // in it.
    svtest::TempDir dir{"gentest"};
    std::shared_ptr<orv::Database> db;
    std::shared_ptr<orv::GenerationContext> context;

    explicit Model(const Box2d& extent) {
        const std::string path = dir.path() + "/model.svdb";
        db = std::make_shared<orv::Database>();
        if (!db->Create(orv::A2W_SLOW(path.c_str()), L"UTM84-32N", L"")) {
            ADD_FAILURE() << "cannot make the model";
            return;
        }
        orv::City city(db);
        city.setExtent(extent);
        city.update(orv::City::RecordID);
        context = std::make_shared<orv::GenerationContext>(db, L"", nullptr);
    }
    ~Model() {
        // The context goes before the database it was built on. Close is explicit because a test
        // may still hold a copy of db, which would keep the object alive.
        context.reset();
        if (db)
            db->Close();
    }

    void setMaxTileSize(double size) {
        orv::City city(db);
        city.setMaxTileSize(size);
        city.update(orv::City::RecordID);
    }

    short id(const wchar_t* cls) const { return db->GetClassID(cls); }

    // Squares of the given side centred at the points.
    void squares(const wchar_t* cls, const std::vector<Vec2d>& centres, double side,
                 double roofHeight = 0) {
        orv::CityFeature f(db, cls);
        f.beginBulk();
        for (const Vec2d& c : centres) {
            // One feature object serves all rows, so the values of the previous row are dropped
            // first.
            f.clearValues();
            const double h = side / 2;
            f.setGeometry(orv::FgfWriter::Rectangle(
                Box2d(Vec2d(c[0] - h, c[1] - h), Vec2d(c[0] + h, c[1] + h))));
            // A height of zero or less leaves the attribute unset instead of storing a zero.
            if (roofHeight > 0)
                f.setValue(L"_RoofHeight", roofHeight);
            EXPECT_TRUE(f.insert(nullptr));
        }
        f.endBulk();
    }
    void lines(const wchar_t* cls, const std::vector<std::vector<Vec3d>>& lines) {
        orv::CityFeature f(db, cls);
        f.beginBulk();
        for (const auto& line : lines) {
            f.clearValues();
            f.setGeometry(orv::FgfWriter::LineString(line, false));
            EXPECT_TRUE(f.insert(nullptr));
        }
        f.endBulk();
    }

    std::shared_ptr<orv::TileSetInfo> tileSet(const std::vector<const wchar_t*>& classes,
                                              double rootSize, const Vec3d& origin) const {
        auto ts = std::make_shared<orv::TileSetInfo>();
        for (const wchar_t* c : classes)
            ts->classIds.push_back(id(c));
        ts->rootTileSize = rootSize;
        // The extent is flat: both corners have the origin's height.
        ts->extent = orv::BBox<3, double>(origin, origin + Vec3d(rootSize, rootSize, 0));
        ts->origin = origin;
        ts->coordSys = context->DatabaseSRS();
        ts->namePrefix = L"T";
        ts->cacheFolder = orv::A2W_SLOW((dir.path() + "/TileCache").c_str());
        return ts;
    }
};

// n points spread over the inside of a square region (never on its edges).
inline std::vector<Vec2d> Spread(const Box2d& region, int n) {
    std::vector<Vec2d> out;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    // The step comes from the width alone, hence the square region. Five points over 0..40 give
    // side 3 and step 10: (10,10), (20,10), (30,10), (10,20), (20,20).
    const double step = region.size()[0] / (side + 1);
    for (int i = 0; i < n; ++i)
        out.emplace_back(region.minimum()[0] + step * (1 + i % side),
                         region.minimum()[1] + step * (1 + i / side));
    return out;
}

} // namespace gentest
