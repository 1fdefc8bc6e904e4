#include "BuildingGenerator.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>
#include <map>
#include <set>

#include "BuildingClusters.h"
#include "FacadeTextures.h"
#include "FeatureCursor.h"
#include "GenerationRun.h"
#include "GroundHeight.h"
#include "MeshBuilder.h"
#include "PolygonTriangulator.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svdata/CityObject.h"
#include "svmeshbase/LODGenerationConfig.h"
#include "svmeshbase/TextureCache.h"
#include "svmeshbase/TriangleMesh.h"
#include "townweave/DefaultStyles.h"

namespace Townweave {

namespace {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Box2d = orv::BBox<2, double>;

constexpr double kPi = 3.14159265358979323846;
// Corners this close to right angles make a rectangle (sine of 3 degrees).
constexpr double kRightAngle = 0.0523;

// Inner tiles draw what a view shows of their buildings, in pixels of the tile
// (GenerationRun::pixel) where the view shows it largest; farther away each is less. Buildings
// narrower than kSmallPixels are drawn as blocks, and those closer together than kGapPixels
// as one block over all of them, at most kGroupPixels across: what is drawn then grows with
// the pixels the buildings cover rather than with their number. A group takes buildings whose
// blocks end within kRisePixels of its first member's, so that the skyline keeps its steps.
// Roofs lower than kRoofPixels are flattened into the block.
constexpr double kSmallPixels = 32;
constexpr double kGapPixels = 6;
constexpr double kGroupPixels = 24;
constexpr double kRisePixels = 12;
constexpr double kRoofPixels = 8;

enum class Roof { Flat, Gable, Hip };

double Dist(const Vec2d& a, const Vec2d& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

Roof RoofOf(const std::wstring& type, double roofHeight) {
    const std::wstring t = Lower(type);
    if (t == L"gable" || t == L"saddle")
        return Roof::Gable;
    if (t == L"hip" || t == L"pyramid" || t == L"tent")
        return Roof::Hip;
    if (t == L"flat" || roofHeight <= 0)
        return Roof::Flat;
    return Roof::Hip;
}

// Everything needed to make one building, read before anything is emitted.
struct Building {
    std::int64_t id = 0;
    Box2d box;
    std::vector<Polygon2> footprints;
    // Upright geometry given face by face (3D rings): drawn as it is.
    std::vector<std::vector<Vec3d>> faces;
    double base = 0;
    double wallHeight = 0;
    double roofHeight = 0;
    Roof roof = Roof::Flat;
    std::wstring usage;
    orv::Color4B wallColor;
    orv::Color4B roofColor;
    std::wstring model;
    double rotation = 0;
    Vec3d scale = Vec3d(1.0);
    double translateZ = 0;
    // Wall area, for choosing the buildings an inner tile shows textured.
    double facadeArea = 0;
    bool textured = false;
};

// Neighbouring small buildings an inner tile draws together: its members (indices into the
// tile's buildings, in the tile's order) and the block standing for them.
struct Group {
    std::vector<std::size_t> members;
    Building block;
};

// The rings of the geometry's polygons, outer rings counter-clockwise and holes clockwise,
// corners closer than `tolerance` merged.
std::vector<Polygon2> Footprints(const orv::GeometryBuffer& g, double tolerance) {
    std::vector<Polygon2> out;
    int contour = 0;
    for (int geometry = 0; geometry < g.geom_count(); ++geometry) {
        const int count = g.geom_size(geometry);
        Polygon2 polygon;
        for (int c = contour; c < contour + count; ++c) {
            Ring2 ring;
            for (int i = g.contour_start_point(c); i <= g.contour_end_point(c); ++i) {
                const Vec2d p(g.x_coord(i), g.y_coord(i));
                if (ring.empty() || Dist(p, ring.back()) > tolerance)
                    ring.push_back(p);
            }
            while (ring.size() > 1 && Dist(ring.front(), ring.back()) <= tolerance)
                ring.pop_back();
            if (ring.size() < 3 || SignedArea2(ring) == 0) {
                if (c == contour)
                    break; // no outer ring: the polygon is dropped
                continue;
            }
            const bool outer = polygon.empty();
            if ((SignedArea2(ring) > 0) != outer)
                std::reverse(ring.begin(), ring.end());
            polygon.push_back(std::move(ring));
        }
        contour += count;
        if (!polygon.empty())
            out.push_back(std::move(polygon));
    }
    return out;
}

// The faces of a geometry whose heights vary: a solid or surface given in 3D.
std::vector<std::vector<Vec3d>> Faces(const orv::GeometryBuffer& g) {
    std::vector<std::vector<Vec3d>> out;
    for (int c = 0; c < g.cntr_count(); ++c) {
        std::vector<Vec3d> face;
        for (int i = g.contour_start_point(c); i <= g.contour_end_point(c); ++i)
            face.emplace_back(g.x_coord(i), g.y_coord(i), g.z_coord(i));
        if (face.size() > 1 && face.front() == face.back())
            face.pop_back();
        if (face.size() >= 3)
            out.push_back(std::move(face));
    }
    return out;
}

bool HeightsVary(const orv::GeometryBuffer& g, double tolerance) {
    if (!g.Is3D() || g.point_count() == 0)
        return false;
    double lo = g.z_coord(0), hi = lo;
    for (int i = 1; i < g.point_count(); ++i) {
        lo = std::min(lo, g.z_coord(i));
        hi = std::max(hi, g.z_coord(i));
    }
    return hi - lo > tolerance;
}

bool IsRectangle(const Ring2& ring) {
    if (ring.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const Vec2d a = ring[(i + 1) % 4] - ring[i];
        const Vec2d b = ring[(i + 2) % 4] - ring[(i + 1) % 4];
        const double la = a.length(), lb = b.length();
        if (!(la > 0 && lb > 0) || std::fabs(a.dot(b)) > kRightAngle * la * lb)
            return false;
    }
    return true;
}

Vec3d At(const Vec2d& p, double z) {
    return Vec3d(p[0], p[1], z);
}

// Walls along every ring, from `low` to `high`; textured walls run the facade texture along
// each ring from its first corner and upward from the base.
void Walls(MeshBuilder& mesh, const Polygon2& polygon, double base, double low, double high,
           bool textured) {
    const double tw = DefaultStyles::FacadeTextureWidth();
    const double th = DefaultStyles::FacadeTextureHeight();
    for (const Ring2& ring : polygon) {
        double s = 0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vec2d& p = ring[i];
            const Vec2d& q = ring[(i + 1) % ring.size()];
            const double len = Dist(q, p);
            if (textured) {
                const double u0 = s / tw, u1 = (s + len) / tw;
                const double v0 = 1 - (low - base) / th, v1 = 1 - (high - base) / th;
                mesh.quad(At(p, low), At(q, low), At(q, high), At(p, high), Vec2d(u0, v0),
                          Vec2d(u1, v0), Vec2d(u1, v1), Vec2d(u0, v1));
            } else {
                mesh.quad(At(p, low), At(q, low), At(q, high), At(p, high));
            }
            s += len;
        }
    }
}

// A gable end: the upright triangle between two eave corners and a ridge end.
void GableEnd(MeshBuilder& mesh, const Vec3d& a, const Vec3d& b, const Vec3d& top, double base,
              double along, bool textured) {
    if (!textured) {
        mesh.triangle(a, b, top);
        return;
    }
    const double tw = DefaultStyles::FacadeTextureWidth();
    const double th = DefaultStyles::FacadeTextureHeight();
    const double len = Dist(Vec2d(b[0], b[1]), Vec2d(a[0], a[1]));
    mesh.triangle(a, b, top, Vec2d(along / tw, 1 - (a[2] - base) / th),
                  Vec2d((along + len) / tw, 1 - (b[2] - base) / th),
                  Vec2d((along + len / 2) / tw, 1 - (top[2] - base) / th));
}

void FlatTop(MeshBuilder& mesh, const Polygon2& polygon, double z) {
    std::vector<Vec2d> corners;
    if (!TriangulatePolygon(polygon, corners))
        return;
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
        mesh.triangle(At(corners[i], z), At(corners[i + 1], z), At(corners[i + 2], z));
}

// Roof and the walls above the eaves of one footprint.
void RoofOf(const Building& b, const Polygon2& polygon, MeshBuilder& walls, MeshBuilder& roof) {
    const double eaves = b.base + b.wallHeight;
    const double ridge = eaves + b.roofHeight;
    if (b.roof == Roof::Flat || b.roofHeight <= 0 || polygon.size() != 1) {
        FlatTop(roof, polygon, eaves);
        return;
    }
    const Ring2& ring = polygon[0];
    if (IsRectangle(ring)) {
        // Start at a long side, so that the ridge runs along the building.
        const int s = Dist(ring[1], ring[0]) >= Dist(ring[2], ring[1]) ? 0 : 1;
        const Vec2d p0 = ring[s], p1 = ring[(s + 1) % 4], p2 = ring[(s + 2) % 4],
                    p3 = ring[(s + 3) % 4];
        const Vec2d mA = (p3 + p0) * 0.5, mB = (p1 + p2) * 0.5;
        Vec2d rA = mA, rB = mB;
        if (b.roof == Roof::Hip) {
            const double longSide = Dist(p1, p0), half = Dist(p2, p1) / 2;
            const Vec2d dir = (p1 - p0) * (1 / longSide);
            if (longSide > 2 * half) {
                rA = mA + dir * half;
                rB = mB - dir * half;
            } else {
                rA = rB = (mA + mB) * 0.5;
            }
        }
        const Vec3d e0 = At(p0, eaves), e1 = At(p1, eaves), e2 = At(p2, eaves), e3 = At(p3, eaves),
                    top0 = At(rA, ridge), top1 = At(rB, ridge);
        roof.quad(e0, e1, top1, top0);
        roof.quad(e2, e3, top0, top1);
        if (b.roof == Roof::Gable) {
            // The distances along the ring at p1 and p3, for the facade texture.
            const double at1 =
                s == 0 ? Dist(ring[1], ring[0]) : Dist(ring[1], ring[0]) + Dist(ring[2], ring[1]);
            double perimeter = 0;
            for (int i = 0; i < 4; ++i)
                perimeter += Dist(ring[(i + 1) % 4], ring[i]);
            const double at3 = at1 + Dist(p2, p1) + Dist(p3, p2);
            GableEnd(walls, e1, e2, top1, b.base, at1, b.textured);
            GableEnd(walls, e3, e0, top0, b.base, std::fmod(at3, perimeter), b.textured);
        } else {
            roof.triangle(e1, e2, top1);
            roof.triangle(e3, e0, top0);
        }
        return;
    }
    if (IsConvex(ring)) {
        // A tent roof over the area's centre.
        double a = 0, cx = 0, cy = 0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vec2d& p = ring[i];
            const Vec2d& q = ring[(i + 1) % ring.size()];
            const double w = p[0] * q[1] - q[0] * p[1];
            a += w;
            cx += (p[0] + q[0]) * w;
            cy += (p[1] + q[1]) * w;
        }
        const Vec3d apex(cx / (3 * a), cy / (3 * a), ridge);
        for (std::size_t i = 0; i < ring.size(); ++i)
            roof.triangle(At(ring[i], eaves), At(ring[(i + 1) % ring.size()], eaves), apex);
        return;
    }
    FlatTop(roof, polygon, eaves);
}

// The faces of a 3D geometry, each triangulated in its own plane.
void Volume(MeshBuilder& mesh, const std::vector<std::vector<Vec3d>>& faces, double offset) {
    for (const auto& face : faces) {
        Vec3d n(0.0);
        for (std::size_t i = 0; i < face.size(); ++i) {
            const Vec3d& u = face[i];
            const Vec3d& v = face[(i + 1) % face.size()];
            n[0] += (u[1] - v[1]) * (u[2] + v[2]);
            n[1] += (u[2] - v[2]) * (u[0] + v[0]);
            n[2] += (u[0] - v[0]) * (u[1] + v[1]);
        }
        // Drop the axis the face is most nearly across.
        int drop = 2;
        if (std::fabs(n[0]) >= std::fabs(n[1]) && std::fabs(n[0]) >= std::fabs(n[2]))
            drop = 0;
        else if (std::fabs(n[1]) >= std::fabs(n[2]))
            drop = 1;
        const int ax = drop == 0 ? 1 : 0, ay = drop == 2 ? 1 : 2;
        Ring2 ring;
        std::map<std::pair<double, double>, Vec3d> lift;
        for (const Vec3d& p : face) {
            ring.emplace_back(p[ax], p[ay]);
            lift[{p[ax], p[ay]}] = p;
        }
        std::vector<Vec2d> corners;
        if (!TriangulatePolygon({ring}, corners))
            continue;
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
            Vec3d t[3];
            bool known = true;
            for (int k = 0; k < 3; ++k) {
                auto it = lift.find({corners[i + k][0], corners[i + k][1]});
                known = known && it != lift.end();
                if (known)
                    t[k] = it->second + Vec3d(0.0, 0.0, offset);
            }
            if (!known)
                continue;
            // Keep the face's own turning.
            const orv::Vec<3, float> tn = MeshBuilder::FaceNormal(t[0], t[1], t[2]);
            if (tn[0] * n[0] + tn[1] * n[1] + tn[2] * n[2] < 0)
                std::swap(t[1], t[2]);
            mesh.triangle(t[0], t[1], t[2]);
        }
    }
}

class Generator {
public:
    Generator(GenerationRun& run, short classId) : m_run(run), m_classId(classId) {}

    void run() {
        FeatureCursor cursor(m_run, m_classId, m_run.region());
        // Inner tiles and the leaves at the medium level choose the textured buildings among
        // all of theirs, so they read all first. The leaves choose too: a leaf holds a part of
        // its inner tile's buildings, so every building textured far away is textured up close.
        // Inner tiles also group neighbouring buildings, which needs all of them.
        const bool choose = m_run.lod() == 1 || m_run.lod() == 4;
        const bool inner = m_run.isInnerTile();
        std::vector<Building> kept;
        while (cursor.next()) {
            if (!m_run.takesVolume(cursor.box()))
                continue;
            Building b;
            if (!read(cursor, b))
                continue;
            if (choose || inner) {
                kept.push_back(std::move(b));
                continue;
            }
            b.textured = m_run.lod() == 2 && b.model.empty() && b.faces.empty();
            if (!emit(b))
                return;
        }
        if (inner) {
            emitInner(kept);
            return;
        }
        if (!choose)
            return;
        std::vector<Building*> all;
        for (Building& b : kept)
            all.push_back(&b);
        chooseTextured(all);
        for (const Building& b : kept)
            if (!emit(b))
                return;
    }

private:
    bool read(const FeatureCursor& f, Building& b) {
        const DefaultStyles::ClassStyle style = DefaultStyles::ForClass(208);
        b.id = f.id();
        b.box = f.box();
        const orv::GeometryBuffer& g = f.geometry();
        const double offset = f.number(orv::CityObject::_ElevationOffset, 0.0);
        b.usage = f.text(L"_Usage");
        b.wallColor = DefaultStyles::WallColor(b.usage);
        b.roofColor = DefaultStyles::RoofColor(f.text(orv::Building::_RoofMaterial));

        const std::wstring uri = f.text(orv::CityFeature::_ModelUri);
        if (!uri.empty() && f.flag(orv::CityFeature::_ModelVisible, true)) {
            b.model = uri;
            b.rotation = f.number(orv::CityFeature::_ModelRotation, 0.0);
            b.scale = Vec3d(f.number(orv::CityFeature::_ModelScaleX, 1.0),
                            f.number(orv::CityFeature::_ModelScaleY, 1.0),
                            f.number(orv::CityFeature::_ModelScaleZ, 1.0));
            b.translateZ = f.number(orv::CityFeature::_ModelTranslateZ, 0.0);
            const Vec2d c = b.box.center();
            double z = 0;
            if (!m_run.ground().at(c[0], c[1], z))
                z = g.Is3D() ? g.GetBBox3d().minimum()[2] : 0.0;
            b.base = z + offset;
            return true;
        }
        if (HeightsVary(g, std::max(0.01, m_run.smallestDetail()))) {
            b.faces = Faces(g);
            b.base = offset;
            return !b.faces.empty();
        }
        b.footprints = Footprints(g, m_run.smallestDetail());
        if (b.footprints.empty())
            return false;
        // The building stands on the lowest ground under its outline.
        double base = std::numeric_limits<double>::infinity();
        for (const Polygon2& p : b.footprints)
            for (const Vec2d& corner : p[0]) {
                double z;
                if (m_run.ground().at(corner[0], corner[1], z))
                    base = std::min(base, z);
            }
        if (!std::isfinite(base))
            base = g.Is3D() ? g.GetBBox3d().minimum()[2] : 0.0;
        b.base = base + offset;

        const double height = f.number(orv::Building::_Height, 0.0);
        b.wallHeight = height > 0 ? height : style.height;
        double roof = std::max(f.number(orv::Building::_RoofHeight, 0.0), 0.0);
        if (f.flag(orv::Building::_RoofHeightAbsolute, false))
            roof = std::max(roof - (b.base + b.wallHeight), 0.0);
        b.roof = RoofOf(f.text(orv::Building::_RoofType), roof);
        if (b.roof == Roof::Flat) {
            b.wallHeight += roof;
            roof = 0;
        }
        b.roofHeight = roof;
        for (const Polygon2& p : b.footprints)
            for (const Ring2& r : p)
                for (std::size_t i = 0; i < r.size(); ++i)
                    b.facadeArea += Dist(r[(i + 1) % r.size()], r[i]) * b.wallHeight;
        return true;
    }

    // The buildings with the most wall area get textures, as many as the configuration
    // allows, with texture images scaled down until they fit the tile's texture data.
    void chooseTextured(const std::vector<Building*>& buildings) {
        std::vector<Building*> order;
        for (Building* b : buildings)
            if (b->model.empty() && b->faces.empty())
                order.push_back(b);
        std::stable_sort(order.begin(), order.end(), [](const Building* a, const Building* b) {
            return a->facadeArea != b->facadeArea ? a->facadeArea > b->facadeArea : a->id < b->id;
        });
        const std::size_t limit = static_cast<std::size_t>(
            std::max(0, orv::LODGenerationConfig::MaxTexturedBuildingsPerTile()));
        if (order.size() > limit)
            order.resize(limit);
        std::set<std::wstring> names;
        for (Building* b : order)
            names.insert(DefaultStyles::FacadeTexture(b->usage));
        if (names.empty())
            return;
        std::map<std::wstring, std::shared_ptr<orv::IImage>> images;
        double texels = 0;
        for (Building* b : order) {
            auto& image = images[DefaultStyles::FacadeTexture(b->usage)];
            if (!image) {
                image = facadeImage(b->usage);
                if (image)
                    texels += Texels(*image);
            }
        }
        const double budget = orv::LODGenerationConfig::FacadeTextureDataPerTile();
        int halvings = 0;
        double scaled = texels;
        while (scaled > budget && halvings < 31) {
            ++halvings;
            scaled = 0;
            for (const auto& entry : images)
                if (entry.second)
                    scaled +=
                        std::max(1.0,
                                 std::floor(entry.second->width() / std::ldexp(1.0, halvings))) *
                        std::max(1.0,
                                 std::floor(entry.second->height() / std::ldexp(1.0, halvings)));
        }
        if (scaled > budget)
            return; // not even the smallest images fit: no building is textured
        for (auto& entry : images) {
            if (!entry.second || halvings == 0)
                continue;
            const auto w =
                std::max(1.0, std::floor(entry.second->width() / std::ldexp(1.0, halvings)));
            const auto h =
                std::max(1.0, std::floor(entry.second->height() / std::ldexp(1.0, halvings)));
            entry.second = orv::ImageUtil::Resize(
                entry.second, orv::ImageUtil::Size(static_cast<int>(w), static_cast<int>(h)), true);
        }
        m_images = std::move(images);
        for (Building* b : order)
            b->textured = m_images[DefaultStyles::FacadeTexture(b->usage)] != nullptr;
    }

    // The facade image of a use: from the assets when they hold one of its name, else drawn.
    std::shared_ptr<orv::IImage> facadeImage(const std::wstring& usage) {
        const std::wstring name = DefaultStyles::FacadeTexture(usage);
        auto found = m_images.find(name);
        if (found != m_images.end())
            return found->second;
        std::shared_ptr<orv::IImage> image;
        if (m_run.settings().textureCache)
            image = m_run.settings().textureCache->acquireTexture(name);
        if (image && image->format() != orv::IImage::RGBA && image->format() != orv::IImage::BGRA)
            image.reset();
        if (!image)
            image = BuiltInFacade(usage);
        m_images[name] = image;
        return image;
    }

    const orv::EffectDefinition* wallEffect(const Building& b) {
        if (!b.textured)
            return m_run.colorEffect(b.wallColor);
        const std::wstring file = DefaultStyles::FacadeTexture(b.usage);
        const std::wstring name = file.substr(0, file.rfind(L'.'));
        return m_run.textureEffect(name, facadeImage(b.usage), IModelProcessor::FacadeTexture,
                                   true);
    }

    // An inner tile's buildings: the small ones grouped with their neighbours of about their
    // height, each group of two or more drawn as one block; the others one by one, their low
    // roofs flattened. Groups and single buildings compete for the facade textures alike.
    void emitInner(std::vector<Building>& buildings) {
        const double pixel = m_run.pixel();
        std::vector<std::size_t> small;
        std::vector<Box2d> boxes;
        std::vector<double> tops;
        for (std::size_t i = 0; i < buildings.size(); ++i) {
            const Building& b = buildings[i];
            if (b.model.empty() && b.faces.empty() &&
                std::max(b.box.size()[0], b.box.size()[1]) < kSmallPixels * pixel) {
                small.push_back(i);
                boxes.push_back(b.box);
                tops.push_back(BlockTop(b));
            }
        }
        // A group is drawn where its first member in the tile's order comes.
        std::vector<Group> groups;
        std::vector<int> groupOf(buildings.size(), -1);
        for (const auto& members : GroupBuildings(boxes, tops, kGapPixels * pixel,
                                                  kGroupPixels * pixel, kRisePixels * pixel)) {
            if (members.size() < 2)
                continue;
            Group g;
            for (std::size_t m : members)
                g.members.push_back(small[m]);
            std::sort(g.members.begin(), g.members.end());
            if (!makeBlock(buildings, g))
                continue;
            for (std::size_t i : g.members)
                groupOf[i] = static_cast<int>(groups.size());
            groups.push_back(std::move(g));
        }
        std::vector<Building*> drawn;
        for (std::size_t i = 0; i < buildings.size(); ++i)
            if (groupOf[i] < 0)
                drawn.push_back(&buildings[i]);
        for (Group& g : groups)
            drawn.push_back(&g.block);
        if (m_run.lod() == 4)
            chooseTextured(drawn);
        for (std::size_t i = 0; i < buildings.size(); ++i) {
            bool ok = true;
            if (groupOf[i] < 0)
                ok = emitCoarse(buildings[i]);
            else if (groups[std::size_t(groupOf[i])].members.front() == i)
                ok = emitGroup(buildings, groups[std::size_t(groupOf[i])]);
            if (!ok)
                return;
        }
    }

    // Where a block of the building ends: halfway up its roof, which keeps its volume.
    static double BlockTop(const Building& b) { return b.base + b.wallHeight + b.roofHeight / 2; }

    // One building of an inner tile: as a leaf draws it, but a block for a small building or
    // a low roof.
    bool emitCoarse(const Building& b) {
        const double pixel = m_run.pixel();
        const bool small = std::max(b.box.size()[0], b.box.size()[1]) < kSmallPixels * pixel;
        if (m_run.lod() != 4 || !b.model.empty() || !b.faces.empty() ||
            (!small && b.roofHeight >= kRoofPixels * pixel))
            return emit(b);
        if (!m_run.beginObject(b.id))
            return false;
        const double top = BlockTop(b);
        orv::TriangleMesh walls, roof;
        MeshBuilder wallBuilder(walls, b.textured), roofBuilder(roof, false);
        for (const Polygon2& p : b.footprints) {
            Walls(wallBuilder, p, b.base, b.base, top, b.textured);
            FlatTop(roofBuilder, p, top);
        }
        IModelProcessor& out = m_run.processor();
        out.AddMesh(m_run.objectLOD(), &walls, wallEffect(b));
        if (!roof.positions.empty())
            out.AddMesh(m_run.objectLOD(), &roof, m_run.colorEffect(b.roofColor));
        m_run.endObject();
        return true;
    }

    // The block of a group: walls around all its members (the least rectangle) as high as their
    // blocks are on average by area, named and coloured as the group's largest member, under
    // whose id the group is picked. False when the members have no area.
    static bool makeBlock(const std::vector<Building>& buildings, Group& g) {
        std::vector<Vec2d> corners;
        double area = 0, volume = 0, base = std::numeric_limits<double>::infinity();
        const Building* largest = nullptr;
        double largestArea = -1;
        for (std::size_t i : g.members) {
            const Building& b = buildings[i];
            double a = 0;
            for (const Polygon2& p : b.footprints) {
                for (const Ring2& r : p)
                    a += SignedArea2(r) / 2;
                corners.insert(corners.end(), p[0].begin(), p[0].end());
            }
            a = std::max(a, 0.0);
            area += a;
            volume += a * BlockTop(b);
            base = std::min(base, b.base);
            if (a > largestArea) {
                largestArea = a;
                largest = &b;
            }
        }
        // The least rectangle around them: fewer walls than their hull, and the few pixels
        // it holds beyond the hull are open from above.
        Ring2 hull = EnclosingRectangle(ConvexHull(std::move(corners)));
        if (!largest || hull.size() < 3 || !(area > 0))
            return false;
        Building& block = g.block;
        block.id = largest->id;
        block.usage = largest->usage;
        block.wallColor = largest->wallColor;
        block.roofColor = largest->roofColor;
        block.base = base;
        block.wallHeight = std::max(volume / area - base, 0.0);
        for (std::size_t i = 0; i < hull.size(); ++i)
            block.facadeArea += Dist(hull[(i + 1) % hull.size()], hull[i]) * block.wallHeight;
        for (const Vec2d& c : hull)
            block.box.extend(c);
        block.footprints = {{std::move(hull)}};
        return true;
    }

    // A group: the block's walls, and on top each member's own roof outline in its own roof
    // colour, so that from above the group still shows its buildings apart. Between the
    // roofs the block is open: what lies between them is a few pixels of the ground.
    bool emitGroup(const std::vector<Building>& buildings, const Group& g) {
        const Building& block = g.block;
        if (!m_run.beginObject(block.id))
            return false;
        const double top = block.base + block.wallHeight;
        IModelProcessor& out = m_run.processor();
        const bool blocksOnly = m_run.lod() != 4;
        orv::TriangleMesh walls;
        MeshBuilder wallBuilder(walls, block.textured && !blocksOnly);
        Walls(wallBuilder, block.footprints[0], block.base, block.base, top,
              block.textured && !blocksOnly);
        // The roofs by colour, each colour one mesh.
        std::map<std::uint32_t, std::pair<orv::Color4B, orv::TriangleMesh>> roofs;
        for (std::size_t i : g.members) {
            const Building& b = buildings[i];
            const orv::Color4B colour = blocksOnly ? block.wallColor : b.roofColor;
            auto& roof = roofs[PackedColour(colour)];
            roof.first = colour;
            MeshBuilder roofBuilder(roof.second, false);
            for (const Polygon2& p : b.footprints)
                FlatTop(roofBuilder, p, top);
        }
        if (blocksOnly) {
            // Lower levels draw a block in one colour, walls and top alike.
            orv::TriangleMesh& roof = roofs.begin()->second.second;
            AppendMesh(walls, roof);
            out.AddMesh(m_run.objectLOD(), &walls, m_run.colorEffect(block.wallColor));
        } else {
            out.AddMesh(m_run.objectLOD(), &walls, wallEffect(block));
            for (const auto& entry : roofs)
                if (!entry.second.second.positions.empty())
                    out.AddMesh(m_run.objectLOD(), &entry.second.second,
                                m_run.colorEffect(entry.second.first));
        }
        m_run.endObject();
        return true;
    }

    static std::uint32_t PackedColour(const orv::Color4B& c) {
        return std::uint32_t(c.r()) << 24 | std::uint32_t(c.g()) << 16 | std::uint32_t(c.b()) << 8 |
               std::uint32_t(c.a());
    }

    // Appends `from` to `to`, both untextured.
    static void AppendMesh(orv::TriangleMesh& to, const orv::TriangleMesh& from) {
        const unsigned first = to.positions.size();
        for (unsigned i = 0; i < from.positions.size(); ++i) {
            to.positions.push_back(from.positions[i]);
            to.normals.push_back(from.normals[i]);
        }
        for (unsigned i = 0; i < from.indices.size(); ++i)
            to.indices.push_back(first + from.indices[i]);
    }

    bool emit(const Building& b) {
        if (!m_run.beginObject(b.id))
            return false;
        IModelProcessor& out = m_run.processor();
        if (!b.model.empty()) {
            const Vec2d c = b.box.center();
            out.AddInstanceMesh(
                m_run.objectLOD(),
                Placement(Vec3d(c[0], c[1], b.base + b.translateZ), b.rotation, b.scale),
                b.model.c_str());
            m_run.endObject();
            return true;
        }
        if (!b.faces.empty()) {
            orv::TriangleMesh mesh;
            MeshBuilder builder(mesh, false);
            Volume(builder, b.faces, b.base);
            if (!mesh.positions.empty())
                out.AddMesh(m_run.objectLOD(), &mesh, m_run.colorEffect(b.wallColor));
            m_run.endObject();
            return true;
        }
        const int lod = m_run.lod();
        if (lod == 0 || lod == 3) {
            // A block in the wall colour up to the top of the roof.
            orv::TriangleMesh mesh;
            MeshBuilder builder(mesh, false);
            const double top = b.base + b.wallHeight + b.roofHeight;
            for (const Polygon2& p : b.footprints) {
                Walls(builder, p, b.base, b.base, top, false);
                FlatTop(builder, p, top);
            }
            out.AddMesh(m_run.objectLOD(), &mesh, m_run.colorEffect(b.wallColor));
            m_run.endObject();
            return true;
        }
        orv::TriangleMesh walls, roof;
        MeshBuilder wallBuilder(walls, b.textured), roofBuilder(roof, false);
        for (const Polygon2& p : b.footprints) {
            Walls(wallBuilder, p, b.base, b.base, b.base + b.wallHeight, b.textured);
            RoofOf(b, p, wallBuilder, roofBuilder);
        }
        out.AddMesh(m_run.objectLOD(), &walls, wallEffect(b));
        if (!roof.positions.empty())
            out.AddMesh(m_run.objectLOD(), &roof, m_run.colorEffect(b.roofColor));
        m_run.endObject();
        return true;
    }

    GenerationRun& m_run;
    short m_classId;
    std::map<std::wstring, std::shared_ptr<orv::IImage>> m_images;
};

} // namespace

void GenerateBuildings(GenerationRun& run, short classId) {
    Generator(run, classId).run();
}

} // namespace Townweave
