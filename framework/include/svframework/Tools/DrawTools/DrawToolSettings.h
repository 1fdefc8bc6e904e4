#pragma once

#include <memory>
#include <string>

#include "Fdo/FdoGeometry.h"
#include "svframework/SvFrameworkExport.h"
#include "townweave/MarkupStyle.h"

namespace orv {

class ModelCity;

// One kind of feature the user can sketch: the class a finished sketch becomes, the kind of
// geometry drawn, the markup style of the sketch and how its points snap. Read from a
// definition file in the model's "styles/draw_tools/" folder, validated against the schema
// beside it, or built in code.
class SVFRAMEWORK_EXPORT DrawToolSettings {
public:
    // Defaults, then the file; a file that cannot be read, does not validate or has no Tool
    // element throws std::runtime_error("Invalid draw tool definition").
    DrawToolSettings(const std::shared_ptr<ModelCity>& city, const std::wstring& path);
    DrawToolSettings(const MarkupStyle& style, const std::wstring& button,
                     FdoGeometryType geometryType, int snapType, double snapDistance);
    DrawToolSettings(const DrawToolSettings& other);
    DrawToolSettings& operator=(const DrawToolSettings& other);
    virtual ~DrawToolSettings();

    // Reads one definition file over the fields; an attribute that is absent leaves its field.
    void loadFromFile(const std::shared_ptr<ModelCity>& city, const std::wstring& path);

    std::wstring className() const { return m_style.assetType; }
    int classType() const { return m_style.classType; }
    FdoGeometryType geometryType() const { return m_geometryType; }
    int snapType() const { return m_snapType; }
    double snapDistance() const { return m_snapDistance; }
    bool needsSmoothing() const { return m_style.smoothParam != 0.0; }
    const MarkupStyle* lineStyle() const { return &m_style; }
    MarkupStyle* lineStyle() { return &m_style; }
    std::wstring uiButton() const { return m_button; }
    std::wstring name() const { return m_name; }
    // Forests and city furniture: a lone point completed by a double click becomes one point
    // feature.
    bool supportsSingleFeatureMode() const;
    // The preselected style reference ("catalogue:style") of the kind; null for kinds without.
    const wchar_t* modelStyle() const;

    // The definition schema's namespace.
    static const wchar_t* NamespaceUri();
    // The geometry type of an FDO enumerator name ("FdoGeometryType_Polygon"), compared
    // exactly; 0 for any other text.
    static FdoGeometryType GeometryTypeFromName(const std::wstring& name);

private:
    MarkupStyle m_style;
    std::wstring m_button;
    std::wstring m_name;
    FdoGeometryType m_geometryType = FdoGeometryType_None;
    int m_snapType = 0;
    double m_snapDistance = 0.0;
};

} // namespace orv
