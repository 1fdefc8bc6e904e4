/*
 * Holds what the generators of one run share: the transforms between database and target system,
 * the rules on which features belong to the region, the nesting of objects sent to the processor,
 * and caches of effects, textures and ground heights. A class is bracketed by beginClass and
 * endClass, and within it each successful beginObject is paired with an endObject. Effects are
 * handed out as plain pointers that the run owns, so they must not outlive it. The caches are
 * filled on demand without a lock, so a run belongs to one thread at a time.
 */
#include "GenerationRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GroundHeight.h"
#include "TerrainTexture.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/images/IImage.h"
#include "svcore/runtime/Log.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectDefinitionUtil.h"
#include "townweave/DefaultStyles.h"

namespace Townweave {

namespace {

// Points sampled along each side of a box when it is carried into another system, so that
// curved images of its edges stay inside the result.
constexpr int kBoxSamples = 8;

// The most pixels a tile's edge covers in a view before the view shows its children instead.
constexpr double kTilePixels = 1024.0;

} // namespace

std::shared_ptr<orv::SRSTransform>
GenerationRun::MakeTransform(const std::shared_ptr<orv::SRSCoordSys>& from,
                             const std::shared_ptr<orv::SRSCoordSys>& to) {
    // Null stands for "nothing to convert", and users of the transforms then pass coordinates
    // through unchanged. A missing system is treated the same way.
    if (!from || !to || from == to || from->IsSameAs(to.get()))
        return nullptr;
    return orv::SRSTransform::Create(from, to);
}

orv::BBox<2, double> GenerationRun::TransformBox(const orv::SRSTransform* transform,
                                                 const orv::BBox<2, double>& box) {
    if (!transform || !box.isValid())
        return box;
    orv::BBox<2, double> out;
    const orv::Vec<2, double> lo = box.minimum(), size = box.size();
    // Visits a 9 by 9 grid but skips its 49 inner points, leaving 32 on the border. Points that
    // cannot be transformed are left out, and if none can, the result is invalid.
    for (int i = 0; i <= kBoxSamples; ++i) {
        for (int j = 0; j <= kBoxSamples; ++j) {
            if (i != 0 && i != kBoxSamples && j != 0 && j != kBoxSamples)
                continue;
            double x = lo[0] + size[0] * i / kBoxSamples;
            double y = lo[1] + size[1] * j / kBoxSamples;
            if (transform->Transform(x, y))
                out.extend(orv::Vec<2, double>(x, y));
        }
    }
    if (!out.isValid())
        return out;
    // A little room for the bulge of curved edges between the samples.
    const orv::Vec<2, double> pad = out.size() * 0.01;
    // One percent of the size on every side: a box 1000 wide grows by 10 at each end.
    out.minimum() -= pad;
    out.maximum() += pad;
    return out;
}

GenerationRun::GenerationRun(IModelProcessor& processor, const Settings& settings,
                             const orv::BBox<2, double>& region, Membership membership,
                             const std::vector<short>& classIds)
    : m_processor(processor), m_settings(settings), m_region(region), m_membership(membership) {
    for (short id : classIds)
        m_classTypes.push_back(settings.database->GetClassType(id));
    m_lod = std::clamp(static_cast<int>(settings.lod), 0, 4);
    if (std::isfinite(settings.detail) && settings.detail > 0)
        m_smallestDetail = settings.detail / 1000.0;
    // A tile edge of 512 gives 512 / 1024 = 0.5 units per pixel. Without a usable edge the
    // region's longer side is taken, and if that fails too the pixel size is 0.
    const double edge = std::isfinite(settings.tileEdge) && settings.tileEdge > 0
                            ? settings.tileEdge
                            : std::max(region.size()[0], region.size()[1]);
    m_pixel = std::isfinite(edge) && edge > 0 ? edge / kTilePixels : 0.0;

    // Transforms of our own: the settings' ones may serve another generation meanwhile.
    m_targetSrs = settings.getTargetSrs() ? settings.getTargetSrs() : settings.getDatabaseSrs();
    // When the settings name no target system, both ends are the database's own and both
    // transforms stay null.
    m_toTarget = MakeTransform(settings.getDatabaseSrs(), m_targetSrs);
    m_toDatabase = MakeTransform(m_targetSrs, settings.getDatabaseSrs());
}

GenerationRun::~GenerationRun() = default;

void GenerationRun::findClosedEdges() const {
    // Set before the lookup, so that one which fails is not repeated for every further point.
    m_closedEdgesFound = true;
    // The tiling's extent is the city's, carried into the target system and made at least
    // one unit wide as the city generator makes it; nothing lies beyond its upper edges.
    orv::City city(m_settings.database);
    orv::BBox<2, double> extent = city.getExtent(true);
    if (!extent.isValid() || (m_toTarget && !m_toTarget->Transform(extent)))
        return;
    const orv::Vec<2, double> size = extent.size();
    // An extent 0.4 by 20 gets 0.3 added on each side in x and nothing in y. It has to match the
    // tiling's own extent, or the last tiles would not be recognised.
    if (size[0] < 1 || size[1] < 1) {
        for (int a = 0; a < 2; ++a) {
            const double pad = std::max(1 - size[a], 0.0) / 2;
            extent.minimum()[a] -= pad;
            extent.maximum()[a] += pad;
        }
    }
    // Reaching past the extent counts as well as ending exactly on it.
    m_closedX = m_region.maximum()[0] >= extent.maximum()[0];
    m_closedY = m_region.maximum()[1] >= extent.maximum()[1];
}

bool GenerationRun::closedUpperEdge(int axis) const {
    // Read only for the rare point on an upper edge: most runs never need the city record.
    if (!m_closedEdgesFound)
        findClosedEdges();
    return axis == 0 ? m_closedX : m_closedY;
}

bool GenerationRun::runsClassType(int classType) const {
    return std::find(m_classTypes.begin(), m_classTypes.end(), classType) != m_classTypes.end();
}

std::vector<short> GenerationRun::classesOfType(int classType) const {
    std::vector<short> out;
    const int count = database().Schema().Count();
    // Counts in int and stops at 0x7fff, the largest class id a short can hold, so the casts
    // cannot wrap.
    for (int i = 0; i < count && i <= 0x7fff; ++i)
        if (database().GetClassType(static_cast<short>(i)) == classType)
            out.push_back(static_cast<short>(i));
    return out;
}

orv::BBox<2, double> GenerationRun::databaseBox(const orv::BBox<2, double>& targetBox) const {
    return TransformBox(m_toDatabase.get(), targetBox);
}

// With tiles from 0 to 100 and 100 to 200, a point at 100 falls to the second. At the city's upper
// edge no tile follows, so the last one keeps the point. An export takes the whole border.
bool GenerationRun::takesPoint(const orv::Vec<2, double>& p) const {
    const orv::Vec<2, double>& lo = m_region.minimum();
    const orv::Vec<2, double>& hi = m_region.maximum();
    if (m_membership == Membership::Export)
        return m_region.contains(p);
    // Half-open, so that a point on the border of two tiles belongs to one of them.
    return p[0] >= lo[0] && (p[0] < hi[0] || (p[0] == hi[0] && closedUpperEdge(0))) &&
           p[1] >= lo[1] && (p[1] < hi[1] || (p[1] == hi[1] && closedUpperEdge(1)));
}

// In tiles the centre of the box decides, so an object lying across a border is made in one tile
// and not in both. In an export it is enough that the box touches the region.
bool GenerationRun::takesVolume(const orv::BBox<2, double>& box) const {
    if (!box.isValid())
        return false;
    if (m_membership == Membership::Export)
        return takesArea(box);
    return takesPoint(box.center());
}

// Boxes that merely touch count as meeting, so two neighbouring tiles can both take the same area.
bool GenerationRun::takesArea(const orv::BBox<2, double>& box) const {
    if (!box.isValid())
        return false;
    for (int a = 0; a < 2; ++a)
        if (box.minimum()[a] > m_region.maximum()[a] || box.maximum()[a] < m_region.minimum()[a])
            return false;
    return true;
}

// Null and empty mean different things to FeatureCursor: null, in tiles, makes it query by box,
// while an empty list, for a class the export does not name, makes it walk nothing.
const std::vector<std::int64_t>* GenerationRun::listedFeatures(short classId) const {
    if (m_membership != Membership::Export)
        return nullptr;
    auto found = m_listed.find(classId);
    static const std::vector<std::int64_t> kNone;
    return found == m_listed.end() ? &kNone : &found->second;
}

// Has to come before cursors are made, since a cursor keeps a pointer into this map and the
// assignment replaces its contents.
void GenerationRun::listFeatures(const TownweaveGenerator::FeatureIDs& features) {
    m_listed = features;
}

// Reports what beginObject last noticed and does not ask the settings itself, so it turns true
// only after a beginObject was refused.
bool GenerationRun::cancelled() const {
    return m_cancelled;
}

// On false nothing was opened, and the caller must leave out its endObject, which would otherwise
// close an enclosing object. Once seen, a cancellation holds for the rest of the run.
bool GenerationRun::beginObject(std::int64_t id) {
    if (m_cancelled || m_settings.isCancelled()) {
        m_cancelled = true;
        return false;
    }
    // The object for the class is opened with its first feature, so a class that yields nothing
    // leaves no empty object behind. Nested objects and exports do not open one.
    if (m_membership == Membership::Tiles && m_class >= 0 && !m_classOpen && m_openObjects == 0) {
        m_processor.BeginObject(std::int64_t(m_class));
        m_classOpen = true;
    }
    m_processor.BeginObject(id);
    ++m_openObjects;
    return true;
}

void GenerationRun::beginClass(short classId) {
    endClass();
    m_class = classId;
}

// Objects of the class must have been ended before: the processor's EndObject takes no id, so it
// relies on the calls being nested properly.
void GenerationRun::endClass() {
    if (m_classOpen)
        m_processor.EndObject();
    m_classOpen = false;
    m_class = -1;
}

// A surplus call is ignored, so it cannot close the class object, which is not part of this count.
void GenerationRun::endObject() {
    if (m_openObjects <= 0)
        return;
    --m_openObjects;
    m_processor.EndObject();
}

// Made on first use, so runs that never ask for ground heights do not pay for it.
GroundHeight& GenerationRun::ground() {
    if (!m_ground)
        m_ground = std::make_unique<GroundHeight>(*this);
    return *m_ground;
}

// The key spells the colour as hex digits: 255, 128, 0, 255 gives "color:ff8000ff". Equal colours
// share one definition, and its address stays the same as the map grows because the map holds only
// a pointer to it.
const orv::EffectDefinition* GenerationRun::colorEffect(const orv::Color4B& color) {
    wchar_t key[32];
    std::swprintf(key, 32, L"color:%02x%02x%02x%02x", color[0], color[1], color[2], color[3]);
    std::unique_ptr<orv::EffectDefinition>& slot = m_effects[key];
    if (!slot) {
        slot = std::make_unique<orv::EffectDefinition>();
        orv::EffectDefinitionUtil::GetSimpleShapeColorEffect(*slot, color, color);
    }
    return slot.get();
}

// Its own prefix keeps water apart from a plain surface of the same colour in the shared map.
const orv::EffectDefinition* GenerationRun::waterEffect(const orv::Color4B& color) {
    wchar_t key[32];
    std::swprintf(key, 32, L"water:%02x%02x%02x%02x", color[0], color[1], color[2], color[3]);
    std::unique_ptr<orv::EffectDefinition>& slot = m_effects[key];
    if (!slot) {
        slot = std::make_unique<orv::EffectDefinition>();
        slot->effectID = orv::BuiltInStyles::WaterEffectID();
        slot->diffuseColor = slot->ambientColor = color;
    }
    return slot.get();
}

const orv::EffectDefinition* GenerationRun::assetTextureEffect(const std::wstring& file,
                                                               const orv::Color4B& color) {
    wchar_t key[32];
    std::swprintf(key, 32, L"asset:%02x%02x%02x%02x:", color[0], color[1], color[2], color[3]);
    // The file name is joined on outside the fixed buffer, so its length does not matter. The same
    // file with another colour is a separate effect.
    std::unique_ptr<orv::EffectDefinition>& slot = m_effects[key + file];
    if (!slot) {
        slot = std::make_unique<orv::EffectDefinition>();
        orv::EffectDefinitionUtil::GetSimpleTextureEffect(*slot, file, color, color);
        slot->effectID = file;
    }
    return slot.get();
}

// Only the first image under a name reaches the processor; later calls get the stored name back.
// An empty answer is remembered too, so the processor is not asked again.
std::wstring GenerationRun::storeTexture(const std::wstring& name,
                                         const std::shared_ptr<orv::IImage>& image, int kind) {
    auto found = m_storedTextures.find(name);
    if (found != m_storedTextures.end())
        return found->second;
    const std::wstring stored = m_processor.AddTextureFile(name.c_str(), image, kind);
    m_storedTextures[name] = stored;
    return stored;
}

// The cache goes by name alone, so a name must always stand for the same image, kind and wrapping;
// later calls get the effect of the first.
const orv::EffectDefinition* GenerationRun::textureEffect(const std::wstring& name,
                                                          const std::shared_ptr<orv::IImage>& image,
                                                          int kind, bool wrap) {
    std::unique_ptr<orv::EffectDefinition>& slot = m_effects[L"texture:" + name];
    if (!slot) {
        slot = std::make_unique<orv::EffectDefinition>();
        const std::wstring stored = storeTexture(name, image, kind);
        orv::EffectDefinitionUtil::GetSimpleTextureEffect(
            *slot, stored, orv::Color4B(255, 255, 255, 255), orv::Color4B(255, 255, 255, 255));
        // A processor that keeps no texture files gets the pixels with the material.
        if (stored.empty())
            slot->textures[0].image = image;
        const auto mode =
            wrap ? orv::EffectDefinition::AddressWrap : orv::EffectDefinition::AddressClamp;
        slot->textures[0].sampler.addressU = mode;
        slot->textures[0].sampler.addressV = mode;
    }
    return slot.get();
}

// Composed at most once per run and kept whatever the outcome. The texture is tried only when the
// run includes class type 101; without an image the ground gets the plain terrain colour.
const orv::EffectDefinition* GenerationRun::terrainEffect() {
    if (m_terrainEffectMade)
        return m_terrainEffect;
    m_terrainEffectMade = true;
    auto effect = std::make_unique<orv::EffectDefinition>();
    orv::EffectDefinitionUtil::GetDefaultTerrainEffect(*effect);
    std::shared_ptr<orv::IImage> image;
    if (runsClassType(101))
        image = ComposeTerrainTexture(*this);
    if (image) {
        const std::wstring stored =
            storeTexture(L"terrain", image, IModelProcessor::TerrainTexture);
        effect->textures.resize(1);
        effect->textures[0].fileLink = stored;
        if (stored.empty())
            effect->textures[0].image = image;
        // Clamped so that filtering at the border does not blend in texels from the opposite edge.
        effect->textures[0].sampler.addressU = orv::EffectDefinition::AddressClamp;
        effect->textures[0].sampler.addressV = orv::EffectDefinition::AddressClamp;
    } else {
        effect->diffuseColor = effect->ambientColor = DefaultStyles::TerrainColor();
    }
    // The plain pointer is taken before the move, which leaves it null; the definition itself
    // stays where it is.
    m_terrainEffect = effect.get();
    m_effects[L"terrain"] = std::move(effect);
    return m_terrainEffect;
}

} // namespace Townweave
