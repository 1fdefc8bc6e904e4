#pragma once

#include <map>
#include <memory>
#include <string>

#include "townweave/TownweaveExport.h"

namespace orv {

// One entry of the content library: a style, a material or an instanced model, addressed by
// its id (see IContentManager). A content the library hands out through getContent is its
// own and read-only; modifyContent hands out an editable copy (clone) that the caller frees.
class TOWNWEAVE_EXPORT Content {
public:
    // The numbers are stored in content files and shown by the browser: they never change.
    enum ContentType {
        BarrierType = 0,
        FacadeType = 1,
        FacadeThemeType = 2,
        CoverageType = 3,
        MaterialGroupType = 4,
        RoadType = 5,
        MaterialType = 6,
        RailwayType = 7,
        PipelineType = 8,
        PipeConnectorType = 9,
        InstancedModelType = 10
    };

    Content(ContentType type, const std::wstring& id, const std::wstring& name);
    virtual ~Content();

    // A copy of the same class with every field.
    virtual Content* clone() const;

    // A new content of the class of the type; null for a value outside the enumeration.
    static std::unique_ptr<Content> Create(int type, const std::wstring& id,
                                           const std::wstring& name);
    static bool IsValidType(int type);

    ContentType type;
    std::wstring id;
    std::wstring name;
    // Free key/value pairs; the browser marks a favourite with the key "favorite".
    std::map<std::wstring, std::wstring> properties;

protected:
    Content(const Content&) = default;
    Content& operator=(const Content&) = default;
};

} // namespace orv
