/*
 * Gives the contents of a library their construction and copying. Create turns a type number, such
 * as one read from a content file, into the matching subclass, whose constructor fixes the type;
 * clone later copies such an object through a base pointer without losing its class.
 */
#include "townweave/content/Content.h"

#include "townweave/content/ContentTypes.h"

namespace orv {

Content::Content(ContentType contentType, const std::wstring& contentId,
                 const std::wstring& contentName)
    : type(contentType), id(contentId), name(contentName) {}

Content::~Content() = default;

// The caller owns the copy. Subclasses override this, since copying through the base alone would
// cut off their own fields.
Content* Content::clone() const {
    return new Content(*this);
}

// Compares with the two ends only, so it holds as long as BarrierType is the lowest type,
// InstancedModelType the highest and no unused number lies between them.
bool Content::IsValidType(int value) {
    return value >= BarrierType && value <= InstancedModelType;
}

// Takes a plain int because the number may come from a file. An unknown number gives null rather
// than an exception, and the caller has to check for it. A new type needs a case here and must lie
// within the range of IsValidType.
std::unique_ptr<Content> Content::Create(int value, const std::wstring& contentId,
                                         const std::wstring& contentName) {
    switch (value) {
    case BarrierType:
        return std::make_unique<BarrierStyle>(contentId, contentName);
    case FacadeType:
        return std::make_unique<FacadeStyle>(contentId, contentName);
    case FacadeThemeType:
        return std::make_unique<FacadeTheme>(contentId, contentName);
    case CoverageType:
        return std::make_unique<CoverageStyle>(contentId, contentName);
    case MaterialGroupType:
        return std::make_unique<MaterialGroup>(contentId, contentName);
    case RoadType:
        return std::make_unique<StreetStyle>(contentId, contentName);
    case MaterialType:
        return std::make_unique<Material>(contentId, contentName);
    case RailwayType:
        return std::make_unique<RailwayStyle>(contentId, contentName);
    case PipelineType:
        return std::make_unique<PipelineStyle>(contentId, contentName);
    case PipeConnectorType:
        return std::make_unique<PipeConnectorStyle>(contentId, contentName);
    case InstancedModelType:
        return std::make_unique<InstancedModelContent>(contentId, contentName);
    default:
        return nullptr;
    }
}

// For classes whose constructor and clone need nothing special. Fixing the type here keeps the
// type number and the C++ class in step; ContentFile::Write stores the number but picks the extra
// attributes by class.
#define ORV_PLAIN_CONTENT_CLASS(ClassName, TypeValue)                                              \
    ClassName::ClassName(const std::wstring& contentId, const std::wstring& contentName)           \
        : Content(TypeValue, contentId, contentName) {}                                            \
    ClassName* ClassName::clone() const {                                                          \
        return new ClassName(*this);                                                               \
    }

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

Material::Material(const std::wstring& contentId, const std::wstring& contentName)
    : Content(MaterialType, contentId, contentName) {}

Material* Material::clone() const {
    return new Material(*this);
}

InstancedModelContent::InstancedModelContent(const std::wstring& contentId,
                                             const std::wstring& contentName)
    : Content(InstancedModelType, contentId, contentName) {}

// Returns the subclass pointer, so a caller that knows the class needs no cast.
InstancedModelContent* InstancedModelContent::clone() const {
    return new InstancedModelContent(*this);
}

} // namespace orv
