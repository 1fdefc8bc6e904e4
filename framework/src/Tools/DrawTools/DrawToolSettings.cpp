/*
 * Builds the settings of a draw tool from an XML definition or from values handed in by the
 * caller. Loading first checks that the document parsed and that its root is a Tool element, and
 * throws if not. The attributes read after that are optional, and a missing one leaves its field
 * as it was. The class type found for the asset type then decides whether one point is enough for
 * a feature and which 3D style belongs to the tool.
 */
#include "svframework/Tools/DrawTools/DrawToolSettings.h"

#include <cstdio>
#include <stdexcept>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svxml/XMLDocument.h"
#include "svxml/XMLElements.h"
#include "svxml/XMLText.h"

namespace orv {

namespace {

struct GeometryName {
    const wchar_t* name;
    FdoGeometryType type;
};

// Names are matched exactly, including case. A type missing from this table cannot be chosen in a
// definition.
const GeometryName kGeometryNames[] = {
    {L"FdoGeometryType_Point", FdoGeometryType_Point},
    {L"FdoGeometryType_LineString", FdoGeometryType_LineString},
    {L"FdoGeometryType_Polygon", FdoGeometryType_Polygon},
    {L"FdoGeometryType_MultiPoint", FdoGeometryType_MultiPoint},
    {L"FdoGeometryType_MultiLineString", FdoGeometryType_MultiLineString},
    {L"FdoGeometryType_MultiPolygon", FdoGeometryType_MultiPolygon},
    {L"FdoGeometryType_MultiGeometry", FdoGeometryType_MultiGeometry},
    {L"FdoGeometryType_CurveString", FdoGeometryType_CurveString},
    {L"FdoGeometryType_CurvePolygon", FdoGeometryType_CurvePolygon},
    {L"FdoGeometryType_MultiCurveString", FdoGeometryType_MultiCurveString},
    {L"FdoGeometryType_MultiCurvePolygon", FdoGeometryType_MultiCurvePolygon},
};

// The colour is written as hexadecimal digits without a prefix; the prefix is put in front
// before scanning, so a value that brings its own prefix reads as 0.
bool ScanArgb(const std::wstring& text, std::uint32_t& out) {
    // The cast below keeps the low 32 bits where unsigned long is wider. The text "ff336699" gives
    // 0xff336699; a failed scan leaves the output untouched.
    unsigned long value = 0;
    const std::wstring prefixed = L"0x" + text;
    if (std::swscanf(prefixed.c_str(), L"%lx", &value) != 1)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

DrawToolSettings::DrawToolSettings(const std::shared_ptr<ModelCity>& city,
                                   const std::wstring& path) {
    // An exception from the load leaves the constructor, so no half-filled object remains.
    loadFromFile(city, path);
}

// Takes the values as they are, without the lookups and checks of the file route; the style's
// class type has to be filled in already.
DrawToolSettings::DrawToolSettings(const MarkupStyle& style, const std::wstring& button,
                                   FdoGeometryType geometryType, int snapType, double snapDistance)
    : m_style(style), m_button(button), m_geometryType(geometryType), m_snapType(snapType),
      m_snapDistance(snapDistance) {}

DrawToolSettings::DrawToolSettings(const DrawToolSettings& other) = default;
DrawToolSettings& DrawToolSettings::operator=(const DrawToolSettings& other) = default;
DrawToolSettings::~DrawToolSettings() = default;

const wchar_t* DrawToolSettings::NamespaceUri() {
    return L"http://schemas.stratavo.org/stratavo_app/draw-tool";
}

// Returns FdoGeometryType_None for an unknown name, so a misspelt type in a definition replaces
// the earlier value instead of being ignored.
FdoGeometryType DrawToolSettings::GeometryTypeFromName(const std::wstring& name) {
    for (const GeometryName& g : kGeometryNames)
        if (name == g.name)
            return g.type;
    return FdoGeometryType_None;
}

void DrawToolSettings::loadFromFile(const std::shared_ptr<ModelCity>& city,
                                    const std::wstring& path) {
    std::wstring schema;
    if (city)
        schema = city->GetStylesDataFolder().toStdWString();
    // The location string separates the namespace from the file with a space, so a space inside
    // the path would split it: "/my models/" becomes "/my%20models/". The folder is joined without
    // a separator and has to end with its own slash.
    schema = StringUtils::Replace(schema + L"draw_tools/orv_draw_tool.xsd", L" ", L"%20");
    // An absolute path already starts with its slash.
    const std::wstring location = std::wstring(NamespaceUri()) + L" file://" + schema;
    std::wstring errors;
    const std::shared_ptr<xercesc::DOMDocument> document =
        XML::ParseDocument(path, location, &errors);
    if (!document) {
        // The parser's or the size and nesting check's reason, naming the file.
        ORV_LOG_ERROR(errors);
        throw std::runtime_error("Invalid draw tool definition");
    }
    xercesc::DOMElement* root = document->getDocumentElement();
    // The local name ignores a namespace prefix, so "t:Tool" is accepted too. It is null for
    // elements created without namespace support, and the tag name is used then.
    if (!root ||
        XML::ToString(root->getLocalName() ? root->getLocalName() : root->getTagName()) != L"Tool")
        throw std::runtime_error("Invalid draw tool definition");

    std::wstring value;
    if (XML::GetXMLAttributeValue(root, L"Name", value))
        m_name = value;
    if (XML::GetXMLAttributeValue(root, L"ButtonRegular", value))
        m_button = value;
    if (XML::GetXMLAttributeValue(root, L"GeometryType", value))
        m_geometryType = GeometryTypeFromName(value);

    const std::wstring style = L"MarkupStyle";
    // Fixes the root and the MarkupStyle element, so the calls below name only the attribute. They
    // share one buffer, which is used only when a read succeeds.
    auto read = [&](const wchar_t* attribute, std::wstring& out) {
        return XML::GetXMLAttributeValue(root, style, attribute, out);
    };
    if (read(L"BaseAssetType", value)) {
        m_style.assetType = value;
        // Reset before the lookup so that no earlier class type survives. Zero stands for unknown,
        // which also results when there is no city or database; it is logged, but loading goes on.
        m_style.classType = 0;
        if (city && city->Db())
            m_style.classType = city->Db()->GetClassType(value);
        if (m_style.classType == 0)
            ORV_LOG_ERROR("Unknown class: " << value);
    }
    if (read(L"StrokeFile", value))
        m_style.strokeFile = value;
    if (read(L"FillFile", value))
        m_style.fillFile = value;
    // Scales fall back to 1.0 and the offsets and distances further down to 0.0.
    if (read(L"ScaleX", value))
        m_style.scaleX = StringUtils::String2Double(value, 1.0);
    if (read(L"ScaleY", value))
        m_style.scaleY = StringUtils::String2Double(value, 1.0);
    if (read(L"FillScale", value))
        m_style.fillScale = StringUtils::String2Double(value, 1.0);
    if (read(L"SmoothParam", value))
        m_style.smoothParam = StringUtils::String2Double(value, 0.0);
    // The result is not needed: text that cannot be scanned leaves the colour as it was.
    if (read(L"Argb", value))
        ScanArgb(value, m_style.color);
    if (read(L"HeightOffset", value))
        m_style.heightOffset = StringUtils::String2Double(value, 0.0);
    if (read(L"SnapType", value))
        m_snapType = static_cast<int>(StringUtils::String2Int(value, 0));
    if (read(L"SnapDistance", value))
        m_snapDistance = StringUtils::String2Double(value, 0.0);
}

// For these class types the draw tool accepts a double click on a sketch of one point and saves it
// as a point.
bool DrawToolSettings::supportsSingleFeatureMode() const {
    return m_style.classType == 203 || m_style.classType == 204;
}

// Returns null for class types without a style of their own, so callers have to check. The strings
// are literals and are not to be freed.
const wchar_t* DrawToolSettings::modelStyle() const {
    switch (m_style.classType) {
    case 203:
        return L"Vegetation_3D_Models:Hedge_Large";
    case 202:
        return L"Land_Cover:Mat_BorderStone";
    case 204:
        return L"City_Furniture:Bike_Stand_Bar";
    case 201:
        return L"WaterAreaStyles:SplinedWater";
    default:
        return nullptr;
    }
}

} // namespace orv
