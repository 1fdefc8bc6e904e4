#pragma once

#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/Vec.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace QV {
struct Surface;
struct Roadway;
struct Alignment;
struct Parcel;
struct Pipe;
struct Struct;
} // namespace QV

namespace orv {

class LandXMLParser;
class CityFeature;
class CityObject;

namespace api {

struct LandXmlDataImportConfig;

// Imports the named elements of one kind of a LandXML file: surfaces as terrain surfaces with
// a TIN file each, the alignments of roadways as centre lines, parcels as polygons, pipes as
// pipelines between their structures, and structures as pipe connectors. An element that fails
// is reported and the next one follows.
class SVCOREAPI_EXPORT LandXmlDataImporter : public DataImporter {
public:
    explicit LandXmlDataImporter(const LandXmlDataImportConfig* config);
    ~LandXmlDataImporter() override;

    BBox<3, double> srcExtent() const override;

protected:
    // Throws orv::wexception when the file cannot be parsed.
    bool impl() override;

private:
    struct StructInvert {
        Vec<3, double> position;
        double elevation = 0.0;
    };

    void import(const QV::Surface& surface);
    void import(const QV::Roadway& roadway);
    void import(const QV::Parcel& parcel);
    void import(const QV::Pipe& pipe);
    void import(const QV::Struct& structure);
    void insertCenterLineIntoDB(const QV::Alignment& alignment);
    void createPointRefsInternal();
    void computeStructToElevation();
    const std::map<std::wstring, Vec<3, double>>& getPointRefs();
    double lengthInMetres(double value) const;
    double diameterInMetres(double value) const;

    const LandXmlDataImportConfig* m_landXmlConfig;
    std::shared_ptr<LandXMLParser> m_parser;
    std::shared_ptr<CityFeature> m_feature;
    std::shared_ptr<CityObject> m_surface;
    std::map<std::wstring, Vec<3, double>> m_pointRefs;
    // The TIN file names given out by this run.
    std::set<std::wstring> m_tinFiles;
    bool m_pointRefsMade = false;
    std::map<std::wstring, std::map<std::wstring, StructInvert>> m_structInverts;
    int m_sourceUnits = 2;
    int m_sourceDiameterUnits = 0;
};

} // namespace api
} // namespace orv
