#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

class AtlasReplacer;
class GenerationContext;
class TextureCache;

// Makes the SFF file of one tile of one tile set through the city-object generator. One
// generator serves every worker thread of a registration; it changes nothing but the cancel
// flag, which an update transaction raises to stop running generations early.
class SVGENERATOR_EXPORT TileGenerator : public ITileGenerator {
public:
    explicit TileGenerator(const std::shared_ptr<GenerationContext>& context);
    ~TileGenerator() override;
    TileGenerator(const TileGenerator&) = delete;
    TileGenerator& operator=(const TileGenerator&) = delete;

    // True also when the tile lies outside the tile set (nothing is written then); false, with
    // a warning, when anything failed.
    bool GenerateOneTile(
        const TileSetInfo* tileSet, const TileCoords& tile, BBox<3, double>& box,
        TileSetInfo::GeneratorLOD lod, const wchar_t* generationTime, const wchar_t* name,
        const std::shared_ptr<fdo::bvh>& groundBvh,
        const std::shared_ptr<fdo::bvh_primitive_intersector>& groundHit) const override;
    void setCancelFlag(bool cancel) override { m_cancel.store(cancel); }
    bool getCancelFlag() const override { return m_cancel.load(); }

private:
    // The tile's folders are made; the path without extension. Throws orv::wexception when
    // the cache folder itself is missing.
    virtual std::wstring CreateBaseFilename(const TileSetInfo* tileSet, const TileCoords& tile,
                                            const wchar_t* name) const;

    std::shared_ptr<GenerationContext> m_context;
    std::shared_ptr<AtlasReplacer> m_atlasReplacer;
    std::shared_ptr<TextureCache> m_textureCache;
    // Written by a transaction's thread while workers read it.
    std::atomic<bool> m_cancel{false};
};

} // namespace orv
