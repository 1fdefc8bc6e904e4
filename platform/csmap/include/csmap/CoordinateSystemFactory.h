#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "csmap/CoordinateSystem.h"
#include "csmap/CoordinateSystemTransform.h"
#include "csmap/CsMapExport.h"

namespace csmap {

enum CodeFormat : int {
    CodeFormatDictionary = 0,
    CodeFormatEpsg = 1,
};

// Property set of one dictionary entry: "Code", "Projection", "Description".
using PropertySet = std::map<std::wstring, std::wstring>;

// Entry point of the layer. A factory keeps no state; any number may exist on any thread.
// Dictionary codes: the built-in aliases ("LL84", "UTM84-32N", "WGS84.PseudoMercator",
// "XY-M", ...), those of "Dictionary.csv" in the folder named by TUTELA_DICTIONARY_PATH, then
// "AUTH:CODE" of any authority PROJ knows.
class CSMAP_EXPORT CoordinateSystemFactory {
public:
    // Throws csmap::Exception when the code is not known.
    std::shared_ptr<CoordinateSystem> CreateFromCode(const std::wstring& code) const;
    // WKT1 (also the GDAL flavour), WKT2 or ESRI WKT; throws when the text cannot be read.
    std::shared_ptr<CoordinateSystem> Create(const std::wstring& wkt) const;
    // True when the text is a known code or readable WKT.
    bool IsValid(const std::wstring& text) const;

    std::wstring ConvertCoordinateSystemCodeToWkt(const std::wstring& code) const;
    std::wstring ConvertWktToCoordinateSystemCode(const std::wstring& wkt) const;
    // Converts between code formats; empty when there is no counterpart.
    std::wstring ConvertCode(const std::wstring& code, CodeFormat from, CodeFormat to) const;

    std::vector<std::wstring> EnumerateCategories() const;
    // Throws when the category does not exist.
    std::vector<PropertySet> EnumerateCoordinateSystems(const std::wstring& category) const;

    // Null when the two systems cannot be converted into each other (an arbitrary X-Y system
    // and an earth system); throws when PROJ fails to make the transform.
    std::shared_ptr<CoordinateSystemTransform> GetTransform(const CoordinateSystem& source,
                                                            const CoordinateSystem& target) const;
};

} // namespace csmap
