#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "townweave/IModelProcessor.h"
#include "townweave/TownweaveGenerator.h"

namespace orv {
class Database;
class EffectDefinition;
class IImage;
class SRSCoordSys;
class SRSTransform;
} // namespace orv

namespace Townweave {

class GroundHeight;

// The state of one call of the generator: the processor, the settings, the region and what
// the class generators share while they run (transforms, object membership, ground heights,
// materials and the textures already handed over). Lives on the calling thread only.
class GenerationRun {
public:
    using Settings = TownweaveGenerator::Settings;

    // Tiles share objects out exactly once; an export takes whatever meets its box.
    enum class Membership { Tiles, Export };

    GenerationRun(IModelProcessor& processor, const Settings& settings,
                  const orv::BBox<2, double>& region, Membership membership,
                  const std::vector<short>& classIds);
    ~GenerationRun();
    GenerationRun(const GenerationRun&) = delete;
    GenerationRun& operator=(const GenerationRun&) = delete;

    IModelProcessor& processor() const { return m_processor; }
    const Settings& settings() const { return m_settings; }
    orv::Database& database() const { return *m_settings.database; }
    const orv::BBox<2, double>& region() const { return m_region; }
    int lod() const { return m_lod; }
    IModelProcessor::ObjectLOD objectLOD() const {
        return static_cast<IModelProcessor::ObjectLOD>(m_lod);
    }
    bool isInnerTile() const { return m_lod >= 3; }
    // Smaller details than this (target units) are merged away.
    double smallestDetail() const { return m_smallestDetail; }
    // About one pixel of the region's tile where the view shows it largest (target units):
    // the view splits a tile into its children before the tile's edge covers more than about
    // a thousand pixels, so a thousandth of the edge is at most about a pixel wherever the
    // tile itself is drawn. Inner tiles leave out what is smaller than a few of these.
    double pixel() const { return m_pixel; }
    // Whether a class of this type is among the classes of the run.
    bool runsClassType(int classType) const;
    // The class ids of a type in the model's schema, in schema order.
    std::vector<short> classesOfType(int classType) const;

    // Transforms between the database and the target system; null when they are the same.
    const orv::SRSTransform* toTarget() const { return m_toTarget.get(); }
    const orv::SRSTransform* toDatabase() const { return m_toDatabase.get(); }
    // The target system (the database's own when none was given); may be empty.
    const std::shared_ptr<orv::SRSCoordSys>& targetSrs() const { return m_targetSrs; }
    // A target box in database coordinates, wide enough to hold every point of the box.
    orv::BBox<2, double> databaseBox(const orv::BBox<2, double>& targetBox) const;
    // A transform of this thread's own between two systems; null when they are the same or
    // one is missing.
    static std::shared_ptr<orv::SRSTransform>
    MakeTransform(const std::shared_ptr<orv::SRSCoordSys>& from,
                  const std::shared_ptr<orv::SRSCoordSys>& to);
    // A box carried through a transform (null: unchanged), sampled along its edges.
    static orv::BBox<2, double> TransformBox(const orv::SRSTransform* transform,
                                             const orv::BBox<2, double>& box);

    // Whether a point or volume feature with this box (target coordinates) belongs here.
    bool takesVolume(const orv::BBox<2, double>& box) const;
    // Whether a point belongs here (scattered instances of an area are points).
    bool takesPoint(const orv::Vec<2, double>& p) const;
    // Whether an area or line feature with this box reaches into the region.
    bool takesArea(const orv::BBox<2, double>& box) const;
    // In an export the listed ids of a class; null in tiles (every feature of the region).
    const std::vector<std::int64_t>* listedFeatures(short classId) const;
    void listFeatures(const TownweaveGenerator::FeatureIDs& features);

    // Opens an object; false, without opening it, once the cancel flag was seen.
    bool beginObject(std::int64_t id);
    void endObject();
    // The class whose objects follow. In tiles each object is named by its class, then its
    // feature (the readers' identity levels): the class level opens with the class's first
    // object, so that a class without objects in the region leaves nothing in the file.
    void beginClass(short classId);
    void endClass();
    bool cancelled() const;

    GroundHeight& ground();

    // Materials of the run, made once each so that equal materials are one object.
    const orv::EffectDefinition* colorEffect(const orv::Color4B& color);
    // The built-in water effect, tinted with the colour.
    const orv::EffectDefinition* waterEffect(const orv::Color4B& color);
    // A lit material textured from a file of the assets (the fill and stroke files of
    // markups): the effect id and the texture's file link name the file, so that a processor
    // can find it among the assets; the mesh carries texture coordinates.
    const orv::EffectDefinition* assetTextureEffect(const std::wstring& file,
                                                    const orv::Color4B& color);
    // A lit textured material over the texture handed over under this name; the image is
    // handed to the processor the first time (kind: IModelProcessor::TextureKind). With
    // `wrap` the texture repeats, else it is clamped at its edges.
    const orv::EffectDefinition* textureEffect(const std::wstring& name,
                                               const std::shared_ptr<orv::IImage>& image, int kind,
                                               bool wrap);
    // The material of terrain meshes: the terrain texture of the region when the run makes
    // terrain textures and one covers the region, else the plain terrain material.
    const orv::EffectDefinition* terrainEffect();

private:
    void findClosedEdges() const;
    // Whether the region's upper edge on an axis is the city's own (tiles only).
    bool closedUpperEdge(int axis) const;
    std::wstring storeTexture(const std::wstring& name, const std::shared_ptr<orv::IImage>& image,
                              int kind);

    IModelProcessor& m_processor;
    const Settings& m_settings;
    orv::BBox<2, double> m_region;
    Membership m_membership;
    short m_class = -1;
    bool m_classOpen = false;
    std::vector<int> m_classTypes;
    int m_lod = 1;
    double m_smallestDetail = 0.125;
    double m_pixel = 0;
    std::shared_ptr<orv::SRSCoordSys> m_targetSrs;
    std::shared_ptr<orv::SRSTransform> m_toTarget;
    std::shared_ptr<orv::SRSTransform> m_toDatabase;
    // Upper edges of the region that are the city's own upper edges: points on them belong
    // here, as no tile lies beyond. Found on first need.
    mutable bool m_closedEdgesFound = false;
    mutable bool m_closedX = false;
    mutable bool m_closedY = false;
    TownweaveGenerator::FeatureIDs m_listed;
    bool m_cancelled = false;
    int m_openObjects = 0;
    std::unique_ptr<GroundHeight> m_ground;
    std::map<std::wstring, std::unique_ptr<orv::EffectDefinition>> m_effects;
    std::map<std::wstring, std::wstring> m_storedTextures;
    bool m_terrainEffectMade = false;
    const orv::EffectDefinition* m_terrainEffect = nullptr;
};

} // namespace Townweave
