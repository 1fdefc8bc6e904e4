#pragma once

#include <string>

#include "townweave/TownweaveExport.h"
#include "townweave/content/Content.h"

namespace orv {

// The classes of the content types: one per type, each constructed from id and name. Only the
// material and the instanced model carry fields of their own.
#define ORV_PLAIN_CONTENT_CLASS(ClassName, TypeValue)                                              \
    class TOWNWEAVE_EXPORT ClassName : public Content {                                            \
    public:                                                                                        \
        ClassName(const std::wstring& id, const std::wstring& name);                               \
        ClassName* clone() const override;                                                         \
    };

ORV_PLAIN_CONTENT_CLASS(BarrierStyle, BarrierType)
ORV_PLAIN_CONTENT_CLASS(FacadeStyle, FacadeType)
ORV_PLAIN_CONTENT_CLASS(FacadeTheme, FacadeThemeType)
ORV_PLAIN_CONTENT_CLASS(CoverageStyle, CoverageType)
ORV_PLAIN_CONTENT_CLASS(MaterialGroup, MaterialGroupType)
ORV_PLAIN_CONTENT_CLASS(StreetStyle, RoadType)
ORV_PLAIN_CONTENT_CLASS(RailwayStyle, RailwayType)
ORV_PLAIN_CONTENT_CLASS(PipelineStyle, PipelineType)
ORV_PLAIN_CONTENT_CLASS(PipeConnectorStyle, PipeConnectorType)

#undef ORV_PLAIN_CONTENT_CLASS

class TOWNWEAVE_EXPORT Material : public Content {
public:
    Material(const std::wstring& id, const std::wstring& name);
    Material* clone() const override;

    // A colour ("#RRGGBB", "xRRGGBBAA", ...) or a texture path: absolute as it stands,
    // relative below the program's assets folder; empty for none.
    std::wstring colorOrTexture;
};

class TOWNWEAVE_EXPORT InstancedModelContent : public Content {
public:
    InstancedModelContent(const std::wstring& id, const std::wstring& name);
    InstancedModelContent* clone() const override;

    // The model file: absolute as it stands, relative below the program's assets folder.
    std::wstring modelFile;
};

} // namespace orv
