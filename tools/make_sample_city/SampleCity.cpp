/*
 * Builds a whole town model from a seed and a size, giving the same features for the same input.
 * MakeSampleCity checks the size, creates the database and runs the SampleWriter steps in a fixed
 * order, stopping at the first that fails; the steps share the error text and the counters in
 * stats. Feature steps reuse one record object per class, reset by Stamp and written by Insert.
 * Random numbers are drawn only for buildings and street trees, all from one generator, so a draw
 * added, removed or moved changes everything drawn after it. RiverY and GroundHeight are shared so
 * that separate steps agree on the river and the ground.
 */
#include "SampleCity.h"
#include "StreetLampModel.h"

#include "svcore/SkyType.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svdata/DatabaseObject.h" // the date-time value of svdata's records
#include "svdata/FgfWriter.h"
#include "svdata/Layer.h"
#include "svdata/Terrain.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace orv {
namespace sample {

namespace {

// splitmix64: the same numbers on every platform and library, unlike std distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        // The state only ever moves on by a constant, wrapping at 64 bits; the mixing below works
        // on a copy and must not be written back.
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // In [a, b).
    double uniform(double a, double b) {
        // The shift leaves 53 bits, as many as a double's significand holds, and the factor 2^-53
        // brings them to between 0 and 1 - 2^-53 without rounding.
        return a + (b - a) * (static_cast<double>(next() >> 11) * 0x1.0p-53);
    }
    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Uses up one number whatever the outcome, so a changed p alone does not shift the sequence at
    // this point.
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    std::uint64_t m_state;
};

// Coordinates are metres in the UTM zone named when the model is created; 500000 is the easting of
// a zone's central meridian. Street crossings lie at multiples of kBlock from this south-west
// corner.
constexpr double kX0 = 500000.0;
constexpr double kY0 = 5400000.0;
constexpr double kBlock = 250.0;
constexpr double kPi = 3.14159265358979323846;

// The town's extent: its blocks, the railway south of them and a margin.
BBox<2, double> Extent(const SampleCitySize& size) {
    // A town of 2 by 2 blocks gets 700 m by 800 m. The 200 m in the south hold the railway, whose
    // outer fence comes down to 110 m below kY0.
    return BBox<2, double>(Vec2d(kX0 - 100, kY0 - 200), Vec2d(kX0 + size.columns * kBlock + 100,
                                                              kY0 + size.rows * kBlock + 100));
}
// The centre of the block in column 2, row 2 (2 * 250 + 125 = 625). The lake and the river keep
// their places whatever the size of the town.
const Vec2d kLakeCentre(kX0 + 625, kY0 + 625);
constexpr double kLakeRadius = 150;
constexpr double kRiverHalfWidth = 30;

// The river's centre line, swinging between 1910 and 1990 m north of kY0; with the half width its
// water stays between 1880 and 2020.
double RiverY(double x) {
    return kY0 + 1950 + 40 * std::sin((x - kX0) / 300.0);
}

// Stays between 175 and 225 (200 ± 15 ± 10). The colours of the terrain picture count on that
// range.
double GroundHeight(double x, double y) {
    return 200 + 15 * std::sin((x - kX0) / 700.0) + 10 * std::cos((y - kY0) / 500.0);
}

// Only the water main passes a height; the other features are written flat.
Vec3d P(double x, double y, double z = 0) {
    return Vec3d(x, y, z);
}

// Corners run counter-clockwise from the lower left when x1 < x2 and y1 < y2. The first corner is
// not repeated at the end, and the river and lake rings are left open in the same way.
std::vector<Vec3d> Rect(double x1, double y1, double x2, double y2) {
    return {P(x1, y1), P(x2, y1), P(x2, y2), P(x1, y2)};
}

std::wstring Id(const wchar_t* prefix, int n) {
    return prefix + std::to_wstring(n);
}

// The modification time of every feature: the model would stamp the time of writing, and the
// sample is the same for the same seed.
const FdoDateTime kModified(2026, 1, 1, 0, 0, 0.0f);

// Common fields of every feature the generator makes.
void Stamp(CityObject& o, const std::wstring& source, const std::wstring& externalId,
           const std::wstring& name) {
    // The same object serves for many records, so old values must go first: without this the
    // park's _Density would still be set on the street trees that follow it. Callers set their own
    // fields after Stamp, never before.
    o.clearValues();
    o.setDataSourceID(source);
    o.setExternalID(externalId);
    o.setValue(CityObject::_ModifiedDateTime, kModified);
    // An empty name leaves the field unset rather than storing empty text, as for parcels and
    // lamps.
    if (!name.empty())
        o.setValue(DatabaseObject::_Name, name);
}

// The new record's id goes to id when the caller wants it, as the water main does to link its
// pipes. The error text is touched only on failure.
bool Insert(DatabaseObject& o, std::wstring& error, std::int64_t* id = nullptr) {
    if (o.insert(id))
        return true;
    error = std::wstring(L"cannot write a record of ") + o.className();
    return false;
}

bool WriteTerrainFiles(const std::wstring& folder, const BBox<2, double>& extent, int cols,
                       int rows, double cell, std::wstring& error) {
    // The result is not looked at here: without the folder neither stream opens, and the check at
    // the end reports that.
    std::error_code ec;
    std::filesystem::create_directories(W2A_SLOW(folder), ec);
    std::ofstream grid(W2A_SLOW(folder + L"terrain.asc"));
    // The stream's default format keeps six significant digits. The southern edge 5399800 goes out
    // as 5.3998e+06 without loss, but an origin that needs seven digits would be rounded.
    grid << "ncols " << cols << "\nnrows " << rows << "\nxllcorner " << extent.minimum()[0]
         << "\nyllcorner " << extent.minimum()[1] << "\ncellsize " << cell
         << "\nNODATA_value -9999\n";
    char number[32];
    // The grid format lists the northernmost row first, while r counts from the south, so the loop
    // runs downwards.
    for (int r = rows - 1; r >= 0; --r) {
        for (int c = 0; c < cols; ++c) {
            const double h =
                GroundHeight(extent.minimum()[0] + c * cell, extent.minimum()[1] + r * cell);
            // Two fixed decimals, independent of the stream's own number format; heights of 175 to
            // 225 take six characters.
            std::snprintf(number, sizeof number, "%.2f", h);
            grid << (c ? " " : "") << number;
        }
        grid << "\n";
    }
    // A small picture of the heights, drawn here rather than taken from anywhere.
    std::ofstream image(W2A_SLOW(folder + L"terrain.ppm"), std::ios::binary);
    const int size = 128;
    image << "P6\n" << size << " " << size << "\n255\n";
    // Picture rows also run from the top, so the north comes first here too.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            // The half step samples the middle of a pixel. The picture is 128 pixels each way for
            // any extent, so pixels are not square when the extent is not.
            const double gx = extent.minimum()[0] + (x + 0.5) * (extent.size()[0] / size);
            const double gy = extent.minimum()[1] + (y + 0.5) * (extent.size()[1] / size);
            // Brings heights of 175 to 225 to 0 to 1, which keeps the channels at 90 to 170, 130
            // to 190 and 60 to 90, inside a byte. A wider range in GroundHeight needs new numbers
            // here.
            const double t = (GroundHeight(gx, gy) - 175) / 50;
            const unsigned char rgb[3] = {static_cast<unsigned char>(90 + 80 * t),
                                          static_cast<unsigned char>(130 + 60 * t),
                                          static_cast<unsigned char>(60 + 30 * t)};
            image.write(reinterpret_cast<const char*>(rgb), 3);
        }
    }
    if (!grid || !image) {
        error = L"cannot write the terrain files";
        return false;
    }
    return true;
}

// The park's block, which has no buildings; the benches and the planned square are beside it.
constexpr int kParkColumn = 8, kParkRow = 3;

// Writes the sample into a new model, one section of the town at a time.
struct SampleWriter {
    // MakeSampleCity fills these members by position, so adding or moving one means changing its
    // initialiser as well.
    std::shared_ptr<Database> db;
    std::wstring source; // the data source every generated feature names
    std::uint64_t seed;
    // These references point at the caller's objects, which must outlive the writer.
    Random& rnd;
    SampleCityStats& stats;
    std::wstring& error;
    int blockColumns; // blocks west to east
    int blockRows;    // blocks south to north
    int buildingsPerParcel;
    BBox<2, double> extent;

    bool writeDataSource();
    bool writeCity(double maxTileSize);
    bool writeTerrain();
    bool writeStreets();
    bool writeRailway();
    bool writeWater();
    bool writeBlocksAndTrees();
    bool writeBlocks(Coverage& parcels, Building& buildings, CityFeature& trees);
    bool writeBuilding(Building& buildings, double x, double y, double w, double d);
    // Column and row count from 0, so a park needs at least 9 columns and 4 rows. Benches and the
    // planned square depend on it too.
    bool hasPark() const { return kParkColumn < blockColumns && kParkRow < blockRows; }
    bool writeStreetTrees(CityFeature& trees);
    bool writeFurniture();
    bool writeWaterMain();
    bool writeMarkup();
    bool writeLayers(const std::wstring& wkt);
    bool makeSideFolders();
};

// Writes the record whose GUID every later feature carries as its source.
bool SampleWriter::writeDataSource() {
    DataSource ds(db);
    ds.setGUID(source);
    ds.setValue(DataSource::DataProviderGUID, L"SampleCity");
    ds.setName(L"Sample city generator");
    ds.setValue(DataSource::Description, L"Features made by make_sample_city");
    // A town of another size than the sample's says so beside its seed.
    std::wstring connection = L"seed=" + std::to_wstring(seed);
    // Seed 7 at the default size gives "seed=7"; a 3 by 2 town, where that is not the default,
    // gives "seed=7;blocks=3x2".
    if (blockColumns != SampleCitySize().columns || blockRows != SampleCitySize().rows)
        connection +=
            L";blocks=" + std::to_wstring(blockColumns) + L"x" + std::to_wstring(blockRows);
    if (buildingsPerParcel != SampleCitySize().buildingsPerParcel)
        connection += L";buildings-per-parcel=" + std::to_wstring(buildingsPerParcel);
    ds.setConnectionString(connection);
    ds.setValue(DataSource::TargetClassName, L"");
    // A fixed date, since the current time would make two runs with one seed differ.
    ds.setValue(DataSource::DateOfImport, L"2026-01-01T00:00:00Z");
    return Insert(ds, error);
}

bool SampleWriter::writeCity(double maxTileSize) {
    City city(db);
    city.setName(L"Sample City");
    city.setDescription(L"A generated town of " + std::to_wstring(blockColumns * blockRows) +
                        L" blocks");
    city.setExtent(extent);
    city.setMaxTileSize(maxTileSize);
    city.setSketch2DMode(false);
    // The sky a new model gets, so that the town is seen under the program's own sky.
    city.setSkyType(static_cast<int>(orv::Box));
    city.setSkyTexture(orv::kDefaultSkyTexture);
    // The new model already has its city record, so this is an update, and anything but one
    // changed row is a failure.
    if (city.update(City::RecordID) != 1) {
        error = L"cannot write the city record";
        return false;
    }
    return true;
}

// The terrain: its height grid and picture, and the surface and texture records naming them.
bool SampleWriter::writeTerrain() {
    const double cell = 50;
    // One more sample than cells, so that both edges are covered: 700 m gives 15 columns. Extents
    // are 250 m per block plus 200 or 300, always a multiple of 50, so the division leaves no
    // rest.
    const int cols = static_cast<int>(extent.size()[0] / cell) + 1;
    const int rows = static_cast<int>(extent.size()[1] / cell) + 1;
    // The records store this internal path, and only the writing of the files uses the resolved
    // one. The GUID in it ties the files to their data source.
    const std::wstring resources = L"/Resources/" + source + L"/";
    if (!WriteTerrainFiles(db->ResolveInternalResourcePath(resources), extent, cols, rows, cell,
                           error))
        return false;
    TerrainSurface surface(db);
    surface.setValue(DatabaseObject::_Name, L"Terrain");
    surface.setValue(TerrainBase::_DataSourceID, source);
    surface.setValue(TerrainBase::_ExternalID, L"terrain");
    surface.setValue(CityObject::_ModifiedDateTime, kModified);
    surface.setGeometry(FgfWriter::Rectangle(extent));
    surface.setValue(TerrainSurface::_SurfaceFile, resources + L"terrain.asc");
    // Two triangles for each grid cell: 15 by 17 samples give 2 * 14 * 16 = 448. The cast comes
    // first so that the product is worked out in 64 bits.
    surface.setNumberOfTriangles(static_cast<std::int64_t>(2) * (cols - 1) * (rows - 1));
    surface.setValue(TerrainBase::_CellSizeX, cell);
    surface.setValue(TerrainBase::_CellSizeY, cell);
    surface.setValue(TerrainBase::_CellRotation, 0.0);
    surface.setCoordSysCode(L"UTM84-32N");
    surface.setPriority(0);
    if (!Insert(surface, error))
        return false;
    TerrainTexture texture(db);
    texture.setValue(DatabaseObject::_Name, L"Terrain colours");
    texture.setValue(TerrainBase::_DataSourceID, source);
    texture.setValue(TerrainBase::_ExternalID, L"texture");
    texture.setValue(CityObject::_ModifiedDateTime, kModified);
    texture.setGeometry(FgfWriter::Rectangle(extent));
    texture.setValue(TerrainTexture::_TextureFile, resources + L"terrain.ppm");
    // The 128 is the pixel count of the picture in WriteTerrainFiles; the two must change
    // together.
    texture.setValue(TerrainBase::_CellSizeX, extent.size()[0] / 128);
    texture.setValue(TerrainBase::_CellSizeY, extent.size()[1] / 128);
    texture.setValue(TerrainBase::_CellRotation, 0.0);
    texture.setCoordSysCode(L"UTM84-32N");
    return Insert(texture, error);
}

// Streets between every pair of neighbouring crossings; two avenues are wider.
bool SampleWriter::writeStreets() {
    TransportationBase roads(db, L"Roads");
    roads.beginBulk();
    // Writes one stretch of street between two crossings. The number n makes both the external id
    // and, off the avenues, the name, so each stretch is a street of its own.
    auto street = [&](double x1, double y1, double x2, double y2, bool avenue, int n) {
        Stamp(roads, source, Id(L"road-", n),
              avenue ? L"Grand Avenue" : L"Street " + std::to_wstring(n));
        roads.setGeometry(FgfWriter::LineString({P(x1, y1), P(x2, y2)}, false));
        roads.setWidth(avenue ? 16.0 : 8.0);
        roads.setValue(L"_Lanes", avenue ? 4 : 2);
        roads.setValue(L"_RoadClass", avenue ? L"primary" : L"residential");
        return Insert(roads, error);
    };
    // The count runs on through both loops, which keeps the ids unique: a 2 by 2 town has 6
    // stretches north to south, then 6 west to east, 12 in all.
    int n = 0;
    for (int i = 0; i <= blockColumns; ++i)
        for (int j = 0; j < blockRows; ++j)
            if (!street(kX0 + i * kBlock, kY0 + j * kBlock, kX0 + i * kBlock,
                        kY0 + (j + 1) * kBlock, i == blockColumns / 2, ++n))
                return false;
    for (int j = 0; j <= blockRows; ++j)
        for (int i = 0; i < blockColumns; ++i)
            if (!street(kX0 + i * kBlock, kY0 + j * kBlock, kX0 + (i + 1) * kBlock,
                        kY0 + j * kBlock, j == blockRows / 2, ++n))
                return false;
    roads.endBulk();
    stats.roads = n;
    return true;
}

// A railway along the south edge, fenced on both sides, in pieces of 1.6 km.
bool SampleWriter::writeRailway() {
    TransportationBase rails(db, L"Railways");
    CityFeature fences(db, L"Barriers");
    std::vector<Vec3d> track;
    // Rounded up so that the track reaches the east edge. Ten columns give 2700 m and 27 segments;
    // three give 950 m and 10 segments, ending 50 m past the edge.
    const int segments = static_cast<int>(std::ceil(extent.size()[0] / 100));
    for (int k = 0; k <= segments; ++k) {
        const double x = kX0 - 100 + k * 100;
        track.push_back(P(x, kY0 - 80 + 20 * std::sin(k / 5.0)));
    }
    // Pieces of 16 segments have 17 points, and neighbours share their end point so that the line
    // has no gap: 27 segments become points 0 to 16 and 16 to 27. The last piece takes what is
    // left.
    for (int part = 0; part * 16 < segments; ++part) {
        const int last = std::min(part * 16 + 16, segments);
        std::vector<Vec3d> piece(track.begin() + part * 16, track.begin() + last + 1);
        Stamp(rails, source, Id(L"rail-", part + 1), L"South line");
        rails.setGeometry(FgfWriter::LineString(piece, false));
        rails.setWidth(4.5);
        rails.setValue(L"_Tracks", 2);
        if (!Insert(rails, error))
            return false;
        ++stats.railways;
        // Once for the south fence and once for the north. The points move along y only, which
        // stays close to 10 m from the track because its slope is at most about 4 in 100.
        for (int side = -1; side <= 1; side += 2) {
            std::vector<Vec3d> fence;
            for (const Vec3d& p : piece)
                fence.push_back(P(p[0], p[1] + side * 10));
            Stamp(fences, source, Id(L"fence-", stats.barriers + 1), L"Railway fence");
            fences.setGeometry(FgfWriter::LineString(fence, false));
            fences.setValue(L"_Height", 1.8);
            fences.setValue(L"_BarrierType", L"fence");
            if (!Insert(fences, error))
                return false;
            ++stats.barriers;
        }
    }
    return true;
}

// A river across the north of the town and a lake in the south-west.
bool SampleWriter::writeWater() {
    CityFeature water(db, L"Water");
    std::vector<Vec3d> north, south;
    // The small allowance keeps the last point, on the east edge, even if rounding were to push x
    // slightly past it.
    for (double x = extent.minimum()[0]; x <= extent.maximum()[0] + 1e-9; x += 50) {
        south.push_back(P(x, RiverY(x) - kRiverHalfWidth));
        north.push_back(P(x, RiverY(x) + kRiverHalfWidth));
    }
    // South bank eastwards, then north bank backwards; with both in the same direction the outline
    // would cross itself.
    std::vector<Vec3d> ring(south.begin(), south.end());
    ring.insert(ring.end(), north.rbegin(), north.rend());
    Stamp(water, source, L"river", L"River Aa");
    water.setGeometry(FgfWriter::Polygon({ring}, false));
    water.setValue(L"_WaterType", L"river");
    water.setValue(L"_Depth", 2.5);
    if (!Insert(water, error))
        return false;
    std::vector<Vec3d> lake;
    // Stops before k = 48, which would repeat the first point.
    for (int k = 0; k < 48; ++k) {
        const double a = 2 * kPi * k / 48;
        // Three gentle bulges: the shore lies 138 to 162 m from the centre.
        const double r = kLakeRadius * (1 + 0.08 * std::sin(3 * a));
        lake.push_back(P(kLakeCentre[0] + r * std::cos(a), kLakeCentre[1] + r * std::sin(a)));
    }
    Stamp(water, source, L"lake", L"Mill Pond");
    water.setGeometry(FgfWriter::Polygon({lake}, false));
    water.setValue(L"_WaterType", L"lake");
    water.setValue(L"_Depth", 6.0);
    if (!Insert(water, error))
        return false;
    stats.water = 2;
    return true;
}

// The trees object is shared because the park is a record of the same class. Blocks come first,
// which fixes both the order of the random draws and the tree numbering.
bool SampleWriter::writeBlocksAndTrees() {
    Coverage parcels(db);
    Building buildings(db);
    CityFeature trees(db, L"Forests");
    return writeBlocks(parcels, buildings, trees) && writeStreetTrees(trees);
}

// Blocks: parcels with their buildings, except where water lies and in the park.
bool SampleWriter::writeBlocks(Coverage& parcels, Building& buildings, CityFeature& trees) {
    parcels.beginBulk();
    buildings.beginBulk();
    for (int j = 0; j < blockRows; ++j) {
        for (int i = 0; i < blockColumns; ++i) {
            const double bx = kX0 + i * kBlock, by = kY0 + j * kBlock;
            const double riverLow = RiverY(bx) - kRiverHalfWidth - 20,
                         riverHigh = RiverY(bx) + kRiverHalfWidth + 20;
            // Leaves out every block that touches the band from 1850 to 2050 m north of kY0, which
            // holds the river with some room. That is row 7 (1750 to 2000) and row 8 (2000 to
            // 2250); row 6 ends at 1750 and row 9 starts at 2250.
            if (!(by + kBlock < kY0 + 1850 || by > kY0 + 2050) || riverHigh < riverLow)
                continue;
            const Vec2d centre(bx + kBlock / 2, by + kBlock / 2);
            // Block centres lie 0, 250, 354 m and more from the lake's centre. The limit of 330
            // drops the lake's own block and its four direct neighbours; the diagonal ones stay,
            // as their nearest corner is 177 m away and the shore at most 162.
            if (std::hypot(centre[0] - kLakeCentre[0], centre[1] - kLakeCentre[1]) <
                kLakeRadius + 180)
                continue;
            if (i == kParkColumn && j == kParkRow) {
                Stamp(trees, source, L"park", L"City Park");
                trees.setGeometry(FgfWriter::Polygon(
                    {Rect(bx + 12, by + 12, bx + kBlock - 12, by + kBlock - 12)}, false));
                trees.setValue(L"_TreeHeight", 14.0);
                trees.setValue(L"_Density", 0.02);
                trees.setValue(L"_Species", L"mixed");
                if (!Insert(trees, error))
                    return false;
                // The park counts as a tree feature, so with a park the first street tree is
                // tree-2.
                ++stats.trees;
                continue;
            }
            // A strip of 12 m is kept free along each street, leaving four parcels of 113 m by 113
            // m.
            const double inner = 12, half = (kBlock - 2 * inner) / 2;
            for (int q = 0; q < 4; ++q) {
                // q runs south-west, south-east, north-west, north-east.
                const double px = bx + inner + (q % 2) * half, py = by + inner + (q / 2) * half;
                ++stats.parcels;
                Stamp(parcels, source, Id(L"parcel-", stats.parcels), L"");
                parcels.setGeometry(
                    FgfWriter::Polygon({Rect(px, py, px + half, py + half)}, false));
                parcels.setValue(Coverage::_CoverageType, L"parcel");
                parcels.setValue(L"_Area", half * half);
                if (!Insert(parcels, error))
                    return false;
                if (buildingsPerParcel == 1) {
                    if (rnd.chance(0.08))
                        continue; // an empty lot
                    // Separate declarators are evaluated in order, so width is drawn before depth
                    // on every compiler. Drawn as two arguments of one call, their order would be
                    // open and the town could differ.
                    const double w = rnd.uniform(30, half - 16), d = rnd.uniform(25, half - 16);
                    // At least 6 m stay free on each side: the widest house, 97 m, leaves offsets
                    // from 6 to 10.
                    const double ox = px + rnd.uniform(6, half - w - 6),
                                 oy = py + rnd.uniform(6, half - d - 6);
                    if (!writeBuilding(buildings, ox, oy, w, d))
                        return false;
                    continue;
                }
                // Several buildings: the parcel cut into lots of a grid, one building each,
                // filled row by row.
                const int across = static_cast<int>(std::ceil(std::sqrt(buildingsPerParcel)));
                // Rounds up to whole rows. Five buildings give 3 across and 2 down, so lots are
                // 37.7 by 56.5 m, the fifth (k = 4) stands in column 1 of row 1, and the last lot
                // stays unused.
                const int down = (buildingsPerParcel + across - 1) / across;
                const double lotW = half / across, lotD = half / down;
                // A tenth of the shorter side. Sizes then range from half the lot to at least 0.8
                // of it, and the offset range below can never turn negative.
                const double margin = 0.1 * std::min(lotW, lotD);
                for (int k = 0; k < buildingsPerParcel; ++k) {
                    // Each lot is left empty on its own draw, so a parcel may hold fewer buildings
                    // than asked for.
                    if (rnd.chance(0.08))
                        continue;
                    const double lx = px + (k % across) * lotW, ly = py + (k / across) * lotD;
                    const double w = rnd.uniform(0.5 * lotW, lotW - 2 * margin),
                                 d = rnd.uniform(0.5 * lotD, lotD - 2 * margin);
                    const double ox = lx + rnd.uniform(margin, lotW - w - margin),
                                 oy = ly + rnd.uniform(margin, lotD - d - margin);
                    if (!writeBuilding(buildings, ox, oy, w, d))
                        return false;
                }
            }
        }
    }
    parcels.endBulk();
    buildings.endBulk();
    return true;
}

// One building on the rectangle from (x, y), w wide and d deep: its height, roof and use drawn.
bool SampleWriter::writeBuilding(Building& buildings, double x, double y, double w, double d) {
    static const wchar_t* roofs[] = {L"flat", L"gable", L"hip"};
    static const wchar_t* materials[] = {L"tiles", L"slate", L"metal", L"gravel"};
    static const wchar_t* uses[] = {L"residential", L"commercial", L"office", L"public"};
    // The numbers given to pick must match the lengths of the lists above.
    const int roof = rnd.pick(3);
    // Cut down to one decimal: 17.38 becomes 17.3.
    const double height = std::floor(rnd.uniform(6, 45) * 10) / 10;
    // A flat roof draws no number, so the roof chosen shifts all later draws; the result still
    // depends on the seed alone.
    const double roofHeight = roof == 0 ? 0.0 : std::floor(rnd.uniform(2, 7) * 10) / 10;
    ++stats.buildings;
    Stamp(buildings, source, Id(L"building-", stats.buildings),
          L"Building " + std::to_wstring(stats.buildings));
    buildings.setGeometry(FgfWriter::Polygon({Rect(x, y, x + w, y + d)}, false));
    buildings.setHeight(height);
    buildings.setRoofHeight(roofHeight);
    buildings.setValue(Building::_RoofHeightAbsolute, false);
    buildings.setValue(Building::_RoofType, roofs[roof]);
    buildings.setValue(Building::_RoofMaterial, materials[rnd.pick(4)]);
    // Whole storeys of 3.2 m: a height of 17.3 gives 5, and the lowest building, 6 m, still gets
    // 1.
    buildings.setValue(Building::_Storeys, static_cast<int>(height / 3.2));
    buildings.setValue(L"_Usage", uses[rnd.pick(4)]);
    buildings.setElevationOffset(0.0);
    return Insert(buildings, error);
}

// Street trees on the south side of every east-west street.
bool SampleWriter::writeStreetTrees(CityFeature& trees) {
    trees.beginBulk();
    for (int j = 0; j <= blockRows; ++j) {
        for (double x = kX0 + 15; x < kX0 + blockColumns * kBlock; x += 30) {
            const double y = kY0 + j * kBlock - 7;
            // Keeps the 20 m east of a crossing free: x offsets 15 and 255 are skipped, 45 and 285
            // are not. Skipped places draw no number, because the chance is asked only after the
            // first test.
            if (std::fmod(x - kX0, kBlock) < 20 || !rnd.chance(0.6))
                continue;
            // No trees in the river or within 5 m of its banks. The draw above is already spent by
            // then.
            if (std::fabs(y - RiverY(x)) < kRiverHalfWidth + 5)
                continue;
            ++stats.trees;
            Stamp(trees, source, Id(L"tree-", stats.trees), L"");
            trees.setGeometry(FgfWriter::Point(P(x, y), false));
            trees.setValue(L"_TreeHeight", std::floor(rnd.uniform(5, 18) * 10) / 10);
            trees.setValue(L"_Species", rnd.chance(0.5) ? L"lime" : L"plane");
            if (!Insert(trees, error))
                return false;
        }
    }
    trees.endBulk();
    return true;
}

// Lamps at every crossing, benches in the park.
bool SampleWriter::writeFurniture() {
    CityFeature furniture(db, L"CityFurniture");
    furniture.beginBulk();
    for (int j = 0; j <= blockRows; ++j) {
        for (int i = 0; i <= blockColumns; ++i) {
            // Lamps are numbered from 1, row by row from the south-west; a 2 by 2 town has 9. They
            // stand 9 m off both street lines, just clear of an avenue's half width of 8.
            ++stats.furniture;
            Stamp(furniture, source, Id(L"lamp-", stats.furniture), L"");
            furniture.setGeometry(
                FgfWriter::Point(P(kX0 + i * kBlock + 9, kY0 + j * kBlock + 9), false));
            furniture.setValue(L"_FurnitureType", L"street lamp");
            furniture.setValue(L"_Height", 6.0);
            // The same name under which makeSideFolders writes the model; the two must agree.
            furniture.setModelUri(StreetLampModelName());
            if (!Insert(furniture, error))
                return false;
        }
    }
    // Ten benches in a row across the middle of the park, 40 to 193 m from its west street.
    // Without a park the loop never starts.
    for (int k = 0; hasPark() && k < 10; ++k) {
        ++stats.furniture;
        const double x = kX0 + kParkColumn * kBlock + 40 + 17 * k,
                     y = kY0 + kParkRow * kBlock + 125;
        Stamp(furniture, source, Id(L"bench-", k + 1), L"");
        furniture.setGeometry(FgfWriter::Point(P(x, y), false));
        furniture.setValue(L"_FurnitureType", L"bench");
        furniture.setValue(L"_Height", 0.9);
        if (!Insert(furniture, error))
            return false;
    }
    furniture.endBulk();
    return true;
}

// A water main under the middle east-west street, two metres deep.
bool SampleWriter::writeWaterMain() {
    PipeConnector connectors(db);
    Pipeline pipes(db);
    const double y = kY0 + std::max(blockRows / 2 - 1, 0) * kBlock + 3;
    std::vector<std::int64_t> ids;
    std::vector<Vec3d> points;
    connectors.beginBulk();
    // A connector every half block, both ends included: two columns give five connectors and so
    // four pipes.
    for (int k = 0; k <= 2 * blockColumns; ++k) {
        const double x = kX0 + k * 125;
        // The height is absolute, taken from the same function as the terrain, so the main follows
        // the ground at a constant depth.
        const Vec3d p = P(x, y, GroundHeight(x, y) - 2.0);
        Stamp(connectors, source, Id(L"connector-", k + 1), L"");
        connectors.setGeometry(FgfWriter::Point(p, true));
        connectors.setValue(PipeConnector::_ConnectorType, k % 4 == 0 ? L"valve" : L"joint");
        connectors.setValue(PipeConnector::_Diameter, 0.3);
        connectors.setValue(PipeConnector::_Depth, 2.0);
        // Pipes refer to their connectors by record id, which is known only after the insert; that
        // is why all connectors are written before the first pipe.
        std::int64_t id = 0;
        if (!Insert(connectors, error, &id))
            return false;
        ids.push_back(id);
        points.push_back(p);
    }
    connectors.endBulk();
    stats.connectors = static_cast<int>(ids.size());
    pipes.beginBulk();
    // Pipe k joins connectors k and k + 1, so there is one pipe fewer than connectors.
    for (size_t k = 0; k + 1 < ids.size(); ++k) {
        Stamp(pipes, source, Id(L"pipe-", static_cast<int>(k + 1)), L"Water main");
        pipes.setGeometry(FgfWriter::LineString({points[k], points[k + 1]}, true));
        pipes.setValue(Pipeline::_Diameter, 0.3);
        pipes.setValue(Pipeline::_Material, L"cast iron");
        pipes.setValue(L"_Medium", L"drinking water");
        pipes.setValue(Pipeline::_StartConnectorID, ids[k]);
        pipes.setValue(Pipeline::_EndConnectorID, ids[k + 1]);
        if (!Insert(pipes, error))
            return false;
        ++stats.pipes;
    }
    pipes.endBulk();
    return true;
}

// One sketch: the planned square beside the park.
bool SampleWriter::writeMarkup() {
    // Nothing to sketch is a success, so that the later steps still run for a small town.
    if (!hasPark())
        return true;
    Markup markup(db);
    const double bx = kX0 + (kParkColumn + 1) * kBlock, by = kY0 + kParkRow * kBlock;
    Stamp(markup, source, L"markup-1", L"Planned square");
    markup.setGeometry(FgfWriter::Polygon({Rect(bx + 20, by + 20, bx + 120, by + 110)}, false));
    markup.setAssetType(L"Coverages");
    markup.setValue(Markup::_ScaleX, 1.0);
    markup.setValue(Markup::_ScaleY, 1.0);
    markup.setValue(Markup::_Smoothing, 0.0);
    // The cast keeps the number positive; a signed 32-bit value would turn negative.
    markup.setValue(Markup::_Color, static_cast<std::int64_t>(0xFF8000FF));
    return Insert(markup, error);
}

// Generation layers: the ground first, then one per other feature class.
bool SampleWriter::writeLayers(const std::wstring& wkt) {
    const fdo::DatabaseDef& schema = db->Schema();
    std::vector<short> ground, objects;
    for (int i = 0; i < schema.Count(); ++i) {
        // Classes with a tag of 100 or less get no layer. The lists hold positions in the schema,
        // not tags, although the ground test goes by tag.
        if (schema[i].Tag() <= 100)
            continue;
        (Layer::IsGroundType(schema[i].Tag()) ? ground : objects).push_back(static_cast<short>(i));
    }
    Layer layer(db);
    const Vec3d origin(extent.center()[0], extent.center()[1], 0);
    auto write = [&](const std::wstring& prefix, const std::vector<short>& ids) {
        // One layer object is written again and again, so it is emptied first.
        layer.clearValues();
        layer.setNamePrefix(prefix);
        layer.setClassIDs(ids);
        layer.setTile0Size(4096.0);
        layer.setExtent(extent);
        layer.setOrigin(origin);
        layer.setSrsWkt(wkt);
        return Insert(layer, error);
    };
    // All ground classes share one layer, while every other class gets its own, named after it
    // with a leading underscore.
    if (!write(L"Ground", ground))
        return false;
    for (short id : objects)
        if (!write(std::wstring(L"_") + schema[id].Name(), {id}))
            return false;
    return true;
}

// The side folders of a model the program makes, so that the program opens the sample, and
// the lamps' model.
bool SampleWriter::makeSideFolders() {
    for (const wchar_t* folder : {L"styles/", L"skies/"}) {
        std::error_code ec;
        // A folder that already exists sets no error.
        std::filesystem::create_directories(W2A_SLOW(db->FilesPath() + folder), ec);
        if (ec) {
            error = L"cannot make the folder " + db->FilesPath() + folder;
            return false;
        }
    }
    // The lamps' model lies beside the model file, where the tile cache looks for it.
    return WriteStreetLampModel(db->FilesPath() + StreetLampModelName(), error);
}

} // namespace

// Returns false with the reason in error. Ids of parcels, buildings, trees, lamps and fences are
// numbered from the counters in stats, which are not reset here, so stats must start at zero.
bool MakeSampleCity(const std::wstring& path, std::uint64_t seed, SampleCityStats& stats,
                    std::wstring& error, double maxTileSize, const SampleCitySize& size) {
    // Checked before anything is created, so a bad size leaves no file behind.
    if (size.columns < 1 || size.columns > kMaxBlocks || size.rows < 1 || size.rows > kMaxBlocks ||
        size.buildingsPerParcel < 1 || size.buildingsPerParcel > kMaxBuildingsPerParcel) {
        error = L"the town must be 1 to " + std::to_wstring(kMaxBlocks) +
                L" blocks each way with 1 to " + std::to_wstring(kMaxBuildingsPerParcel) +
                L" buildings a parcel";
        return false;
    }
    Random rnd(seed);
    auto db = std::make_shared<Database>();
    if (!db->Create(path, L"UTM84-32N", L"")) {
        error = L"cannot create the model " + path + L" (does it exist already?)";
        return false;
    }
    std::wstring wkt;
    {
        // The coordinate system text is read back from the new model for use in the layers; it
        // stays empty if the city record cannot be read.
        City city(db);
        if (city.queryAndRead(City::RecordID))
            wkt = city.getCoordSysWkt();
    }

    // The source that every generated feature names.
    char guidText[64];
    // The last 12 hex digits are the low 48 bits of the seed: seed 255 ends in 0000000000ff. Seeds
    // that differ only in higher bits share a GUID, but the connection string still tells them
    // apart.
    std::snprintf(guidText, sizeof guidText, "{5a3c0000-0000-4000-8000-%012" PRIx64 "}",
                  static_cast<std::uint64_t>(seed & 0xffffffffffffULL));
    const std::wstring source = A2W_SLOW(guidText);
    SampleWriter writer{db,           source,    seed,
                        rnd,          stats,     error,
                        size.columns, size.rows, size.buildingsPerParcel,
                        Extent(size)};
    if (!writer.writeDataSource() || !writer.writeCity(maxTileSize) || !writer.writeTerrain() ||
        !writer.writeStreets() || !writer.writeRailway() || !writer.writeWater() ||
        !writer.writeBlocksAndTrees() || !writer.writeFurniture() || !writer.writeWaterMain() ||
        !writer.writeMarkup() || !writer.writeLayers(wkt) || !writer.makeSideFolders())
        return false;
    // Comes last, because the steps above still write through the database and ask it for its
    // folder.
    db->Close();
    return true;
}

} // namespace sample
} // namespace orv
