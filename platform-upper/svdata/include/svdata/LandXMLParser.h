#pragma once

#include "svdata/LandXML.h"
#include "svdata/SvDataExport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class SRSCoordSys;

// Reads a LandXML file into its object model. The XML is read without a network, without
// loading anything from outside the file, and a document that declares entities is refused:
// LandXML needs none, and they are how XML files reach other files or blow up in memory.
class SVDATA_EXPORT LandXMLParser {
public:
    LandXMLParser();
    ~LandXMLParser();
    LandXMLParser(const LandXMLParser&) = delete;
    LandXMLParser& operator=(const LandXMLParser&) = delete;

    // True when the file is well-formed XML up to its first element and that element is
    // <LandXML> (of any version's namespace). Reads no more than that.
    static bool isLandXMLFileValid(const std::wstring& path);

    // Reads the whole file; false, with getErrorMessage, when it is missing, not well-formed,
    // declares entities or is not a LandXML file. A parser loads one file once at most; a
    // second call reads the new file in place of the first.
    bool loadLandXMLFile(const std::wstring& path);
    // Null until a file was loaded.
    const QV::LandXML* getLandXMLContent() const;
    // Why the last load failed (file, line and reason); empty after a load that succeeded.
    const std::wstring& getErrorMessage() const { return m_error; }

    // The file's length and diameter units, numbered as the core's units (LandXMLUnit).
    int getSourceUnits() const;
    int getSourceDiameterUnits() const;

    // The file's coordinate system through the factory the model database uses (its WKT,
    // else its EPSG code, else its coordinate-system name); empty when the file has none or
    // none of them makes one.
    std::shared_ptr<SRSCoordSys> getCoordinateSystem() const;

    const std::map<std::wstring, QV::Surface>& getSurfaceMap() const;
    const std::map<std::wstring, QV::Roadway>& getRoadwayMap() const;
    const std::map<std::wstring, QV::Alignment>& getAlignmentMap() const;
    const std::map<std::wstring, QV::Parcel>& getParcelMap() const;
    const std::map<std::wstring, QV::Pipe>& getPipeMap() const;
    const std::map<std::wstring, QV::Struct>& getStructMap() const;

    // Names of the elements whose state passes the filter (Filter::State flags), by name.
    std::vector<std::wstring> getTerrainSurfaceNames(unsigned stateFilter) const;
    std::vector<std::wstring> getRoadwayNames(unsigned stateFilter) const;
    std::vector<std::wstring> getParcelNames(unsigned stateFilter) const;
    std::vector<std::wstring> getPipeNames(unsigned stateFilter) const;
    std::vector<std::wstring> getStructNames(unsigned stateFilter) const;

    // True when an element of this state passes the filter.
    static bool StatePasses(QV::State state, unsigned stateFilter);

private:
    std::unique_ptr<QV::LandXML> m_content;
    std::wstring m_error;
};

} // namespace orv
