/*
 * Imports the named surfaces, roadways, parcels, pipes or structures of one LandXML file into the
 * model database. impl loads the file and runs ElementLoop over the configured names, and a name
 * that is found goes to the import overload of its kind. The overloads clear, fill and commit one
 * reused object, m_surface or m_feature, so nothing may be carried over from one element to the
 * next. Pipes get their ends from m_structInverts, which has to be filled before the pipe loop,
 * and surfaces look up points in a map built on first use.
 */
#include "svcoreapi/Import/LandXmlDataImporter.h"

#include "svcoreapi/Import/LandXmlDataImportConfig.h"

#include "svcore/coordsys/CompositeTransform.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/wexception.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/LandXML.h"
#include "svdata/LandXMLAlignmentConverter.h"
#include "svdata/LandXMLParser.h"
#include "svdata/LandXMLStructConverter.h"
#include "svdata/LandXMLSurfaceConverter.h"
#include "svdata/Terrain.h"
#include "terrain/ITinSurface.h"

#include "linebuffer/RS_OutputStream.h"

#include <cmath>
#include <functional>

namespace orv {
namespace api {

namespace {

constexpr int kPoint = 1;
constexpr int kLine = 2;
constexpr int kPolygon = 3;

// Builds a single contour: only the first point is added with the start flag, and the others
// continue from it. Polygons are closed here, so callers may pass a ring with or without its
// closing point. The box is computed last because it has to cover the points added before it.
GeometryBuffer Geometry(const std::vector<Vec3d>& points, int type) {
    GeometryBuffer geometry(static_cast<int>(points.size()) + 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        geometry.AddPoint(i == 0, points[i]);
    if (type == kPolygon)
        geometry.Close();
    geometry.SetGeometryType(type);
    geometry.RecomputeBBox();
    return geometry;
}

// Stores the geometry as it is at this moment, in AGF form. A transform applied to the buffer
// afterwards does not reach the feature, so callers run geoTransform first.
void SetGeometry(CityObject& feature, const GeometryBuffer& geometry) {
    RS_BufferOutputStream fgf(256);
    geometry.ToAgf(fgf);
    feature.setGeometry(fgf.data(), static_cast<int>(fgf.length()));
}

// Sets a value when the model's class has the column; the model schema need not carry every
// property a LandXML element has.
template <class T> void SetIfPresent(CityObject& feature, const wchar_t* column, T value) {
    if (feature.hasProperty(column))
        feature.setValue(column, value);
}

// One element of a kind: a failure is reported and the loop goes on.
template <class Element, class Step>
void ElementLoop(const std::vector<std::wstring>& names,
                 const std::map<std::wstring, Element>& elements, Step step) {
    Progress progress(L"Importing LandXML data...", static_cast<int64_t>(names.size()),
                      Progress::AllowCancel, true);
    // A name the file does not contain is passed over without a message. Only the two exception
    // types below are caught; others leave the loop and end the run.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto found = elements.find(names[i]);
        if (found != elements.end()) {
            try {
                step(found->second);
            } catch (const QV::Exception& e) {
                ORV_LOG_ERROR("Failed to import element '"
                              << names[i] << "'. Reason: LandXML error (" << e.message() << ").");
            } catch (const wexception& e) {
                ORV_LOG_ERROR("Failed to import element '" << names[i]
                                                           << "'. Reason: " << e.message() << ".");
            }
        }
        // The check comes after the element, so a cancel takes effect once the element in hand is
        // finished.
        if (!progress.updateValue(static_cast<int64_t>(i)))
            break;
    }
}

} // namespace

// The base class takes a mutable pointer, hence the cast, while this class reads the same object
// through its own const pointer. The configuration is not copied here and has to outlive the
// importer.
LandXmlDataImporter::LandXmlDataImporter(const LandXmlDataImportConfig* config)
    : DataImporter(const_cast<LandXmlDataImportConfig*>(config)), m_landXmlConfig(config) {}

LandXmlDataImporter::~LandXmlDataImporter() = default;

BBox<3, double> LandXmlDataImporter::srcExtent() const {
    return BBox<3, double>();
}

// Works only after impl has read m_sourceUnits from the parsed file. With a source in
// international feet, a value of 10 becomes 3.048.
double LandXmlDataImporter::lengthInMetres(double value) const {
    return UnitConverter::UnitToMeters(static_cast<Unit>(m_sourceUnits), value);
}

// LandXML declares the unit of diameters apart from that of lengths, so pipe and structure cross
// sections go through this method and heights through lengthInMetres. With diameters in inches, 12
// becomes 0.3048.
double LandXmlDataImporter::diameterInMetres(double value) const {
    return UnitConverter::UnitToMeters(static_cast<Unit>(m_sourceDiameterUnits), value);
}

// Returns false only when the file cannot be loaded; an element that fails is logged by
// ElementLoop and does not change the result.
bool LandXmlDataImporter::impl() {
    const LandXmlDataImportConfig& config = *m_landXmlConfig;
    m_parser = std::make_shared<LandXMLParser>();
    // A file that cannot be read fails the run like any other source: an exception would end
    // a caller that does not expect one.
    if (!m_parser->loadLandXMLFile(config.connectionString) || !m_parser->getLandXMLContent()) {
        ORV_LOG_ERROR("The LandXML file " << config.connectionString << " cannot be imported: "
                                          << m_parser->getErrorMessage());
        return false;
    }
    // The units have to be known before a loop starts, because the pipe and structure imports
    // convert their sizes with them.
    m_sourceUnits = m_parser->getSourceUnits();
    m_sourceDiameterUnits = m_parser->getSourceDiameterUnits();
    // The file names handed out belong to one run, so a new run starts with none taken.
    m_tinFiles.clear();
    Database* db = config.database;
    const std::vector<std::wstring>& names = config.sourceIdentifiers;
    // Each case creates one object of the target class before its loop, and the import overload
    // reuses it for every element.
    switch (config.sourceType) {
    case LandXmlDataImportConfig::Surface:
        m_surface = std::make_shared<CityObject>(db, TerrainSurface::ClassName());
        ElementLoop(names, m_parser->getSurfaceMap(), [this](const QV::Surface& e) { import(e); });
        break;
    case LandXmlDataImportConfig::Corridor:
        m_feature = std::make_shared<CityFeature>(db, config.targetClassName);
        ElementLoop(names, m_parser->getRoadwayMap(), [this](const QV::Roadway& e) { import(e); });
        break;
    case LandXmlDataImportConfig::Parcel:
        m_feature = std::make_shared<CityFeature>(db, config.targetClassName);
        ElementLoop(names, m_parser->getParcelMap(), [this](const QV::Parcel& e) { import(e); });
        break;
    case LandXmlDataImportConfig::Pipe:
        m_feature = std::make_shared<CityFeature>(db, config.targetClassName);
        // Has to come before the loop: import of a pipe finds its end points in m_structInverts
        // and throws when neither structure is there.
        computeStructToElevation();
        ElementLoop(names, m_parser->getPipeMap(), [this](const QV::Pipe& e) { import(e); });
        break;
    case LandXmlDataImportConfig::Struct:
        m_feature = std::make_shared<CityFeature>(db, config.targetClassName);
        ElementLoop(names, m_parser->getStructMap(), [this](const QV::Struct& e) { import(e); });
        break;
    default:
        break;
    }
    return true;
}

// Collects the points of all surfaces in the file, not just the selected ones, under their name,
// their id as text, or both. Names and ids share one key space and emplace keeps the first entry,
// so a point named 12 that is met first hides a later point with the id 12.
void LandXmlDataImporter::createPointRefsInternal() {
    for (const auto& [name, surface] : m_parser->getSurfaceMap()) {
        for (const QV::P& p : surface.definition.points) {
            if (!p.point.valid())
                continue;
            const Vec3d point(p.point.easting(), p.point.northing(), p.point.elevation());
            if (!p.name.empty())
                m_pointRefs.emplace(p.name, point);
            if (p.hasId)
                m_pointRefs.emplace(std::to_wstring(p.id), point);
        }
    }
    // A flag rather than a test for an empty map, so that a file without usable points is not
    // walked again at each call.
    m_pointRefsMade = true;
}

// Builds the map on the first call and returns a reference to the member, so surfaces of the same
// run share one lookup.
const std::map<std::wstring, Vec3d>& LandXmlDataImporter::getPointRefs() {
    if (!m_pointRefsMade)
        createPointRefsInternal();
    return m_pointRefs;
}

// Writes the triangles to a resource file and commits a feature that refers to it by its relative
// path. The absolute path serves only to create the file and to report a failure.
void LandXmlDataImporter::import(const QV::Surface& surface) {
    std::wstring relative, absolute;
    // Surface names that differ can make one file name; each surface gets a file of its own.
    internalResourceName(UniqueFileName(surface.name, L".qivl", m_tinFiles), relative, absolute);
    LandXMLSurfaceConverter converter(getPointRefs());
    // Moves a point into model coordinates in place and reports whether that worked; without a
    // transform the point stays as it is and counts as a success. The converter gets this
    // function, which is why geoTransform is not called here as in the other imports.
    const auto toModel = [this](Vec3d& p) { return !m_transform || m_transform->Transform(p); };
    const std::shared_ptr<ITinSurface> tin = converter.convert(surface, toModel, absolute);
    if (!tin) {
        ORV_LOG_ERROR("Failed to create file: " << absolute);
        return;
    }
    CityObject& feature = *m_surface;
    feature.clearValues();
    feature.setValue(DatabaseObject::_Name, surface.name);
    feature.setValue(DatabaseObject::_Description, surface.desc);
    // The footprint of the feature is the rectangle of the surface's box in x and y; the heights
    // are dropped.
    const BBox<3, double> extent = tin->getBoundingBox();
    // A surface without triangles has no extent: it gets no geometry rather than one at
    // infinity.
    if (extent.isValid())
        SetGeometry(feature, GeometryBuffer(
                                 BBox<2, double>(Vec2d(extent.minimum()[0], extent.minimum()[1]),
                                                 Vec2d(extent.maximum()[0], extent.maximum()[1]))));
    feature.setValue(TerrainSurface::_SurfaceFile, relative);
    feature.setValue(TerrainSurface::_NumberOfTriangles,
                     static_cast<std::int64_t>(tin->getTriangleCount()));
    feature.setValue(CityObject::_ExternalID, surface.name);
    commit(feature);
}

// Commits one line feature for an alignment, under the alignment's own name and description. The
// roadway that refers to it leaves no trace in the feature.
void LandXmlDataImporter::insertCenterLineIntoDB(const QV::Alignment& alignment) {
    const std::vector<Vec3d> points = LandXMLAlignmentConverter(1.0).convert(alignment);
    // An alignment without coordinate geometry has no centre line; a feature with an empty
    // line would only be a broken row in the model.
    if (points.size() < 2)
        return;
    GeometryBuffer geometry = Geometry(points, kLine);
    // The transform has to run before SetGeometry, which writes the buffer out as it stands.
    geoTransform(geometry);
    CityFeature& feature = *m_feature;
    feature.clearValues();
    feature.setExternalID(alignment.name);
    feature.setValue(DatabaseObject::_Description, alignment.desc);
    SetGeometry(feature, geometry);
    feature.setValue(CityFeature::_ManualStyle, m_landXmlConfig->style);
    commit(feature);
}

// A roadway holds only references, so it yields one feature for each alignment found: with
// references to A, B and C and no B in the file, A and C are inserted. An exception from one
// alignment goes up to ElementLoop and ends the whole roadway, leaving the references after it
// untried.
void LandXmlDataImporter::import(const QV::Roadway& roadway) {
    if (!roadway.hasAlignmentRefs) {
        ORV_LOG_WARN(roadway.name << ": Required \"alignmentRefs\" attribute is missing. This "
                                     "LandXML element will be skipped.");
        return;
    }
    const auto& alignments = m_parser->getAlignmentMap();
    for (const std::wstring& name : roadway.alignmentRefs) {
        const auto found = alignments.find(name);
        if (found != alignments.end())
            insertCenterLineIntoDB(found->second);
    }
}

// A parcel with sub-parcels is only a container: the method descends into them and commits
// features for the innermost parcels, none for the parent. An exception in one sub-parcel ends the
// walk and is logged under the name of the outermost parcel.
void LandXmlDataImporter::import(const QV::Parcel& parcel) {
    if (!parcel.parcels.empty()) {
        for (const QV::Parcel& sub : parcel.parcels)
            import(sub);
        return;
    }
    if (!parcel.hasCoordGeom)
        return;
    const std::vector<Vec3d> points = LandXMLAlignmentConverter(1.0).convert(parcel.coordGeom);
    // Consecutive repeats are already gone; a ring needs three corners besides its closing one.
    std::size_t corners = points.size();
    // The closing point is not a corner. The points A, B, C, A count as 3 corners and pass, while
    // A, B, A count as 2 and are skipped.
    if (corners > 1 && points.front() == points.back())
        --corners;
    if (corners < 3) {
        ORV_LOG_WARN(parcel.name << ": The parcel's geometry encloses no area. This LandXML "
                                    "element will be skipped.");
        return;
    }
    GeometryBuffer geometry = Geometry(points, kPolygon);
    geoTransform(geometry);
    CityFeature& feature = *m_feature;
    feature.clearValues();
    feature.setExternalID(parcel.name);
    SetGeometry(feature, geometry);
    feature.setValue(CityFeature::_ManualStyle, m_landXmlConfig->style);
    commit(feature);
}

// Commits a point feature with sizes in metres. If the conversion throws, the values set so far
// stay in the shared object uncommitted, and the clearValues of the next element removes them.
void LandXmlDataImporter::import(const QV::Struct& structure) {
    CityFeature& feature = *m_feature;
    feature.clearValues();
    feature.setValue(DatabaseObject::_Name, structure.name);
    feature.setValue(DatabaseObject::_Description, structure.desc);
    feature.setExternalID(structure.name + L"_" + structure.name);
    std::vector<Vec3d> points;
    double sizeX = 0, sizeY = 0, height = 0, orientation = 0;
    int connectorType = PipeConnectorUnknown;
    LandXMLStructConverter::Convert(structure, points, sizeX, sizeY, height, orientation,
                                    connectorType);
    SetIfPresent(feature, CityFeature::_ModelRotation, orientation);
    // The connector type is stored as text made from its number, not as an integer.
    SetIfPresent(feature, PipeConnector::_ConnectorType, std::to_wstring(connectorType));
    GeometryBuffer geometry = Geometry(points, kPoint);
    geoTransform(geometry);
    SetGeometry(feature, geometry);
    // sizeX fills both the diameter and the x scale. The sizes are in the diameter unit while the
    // height is in the length unit, so the two conversions must not be swapped.
    SetIfPresent(feature, PipeConnector::_Diameter, diameterInMetres(sizeX));
    SetIfPresent(feature, CityFeature::_ModelScaleX, diameterInMetres(sizeX));
    SetIfPresent(feature, CityFeature::_ModelScaleY, diameterInMetres(sizeY));
    SetIfPresent(feature, PipeConnector::_Depth, lengthInMetres(height));
    // The offset is the negated height: a structure 3 m high gets -3, which lowers it by its own
    // height.
    feature.setElevationOffset(-lengthInMetres(height));
    feature.setValue(CityFeature::_ManualStyle, m_landXmlConfig->style);
    commit(feature);
}

// Fills m_structInverts, keyed first by structure and then by pipe, with the structure's position
// and the invert elevation for that pipe. If S1 lists P1 at 10.2 and P2 at 9.8, both entries under
// S1 share one position and differ in elevation. All structures are read, whatever names were
// selected, since those names are pipes in this run.
void LandXmlDataImporter::computeStructToElevation() {
    for (const auto& [name, structure] : m_parser->getStructMap()) {
        std::vector<Vec3d> points;
        double sizeX = 0, sizeY = 0, height = 0, orientation = 0;
        int connectorType = PipeConnectorUnknown;
        try {
            LandXMLStructConverter::Convert(structure, points, sizeX, sizeY, height, orientation,
                                            connectorType);
        } catch (const QV::Exception& e) {
            // A structure without a centre meets no pipe.
            ORV_LOG_WARN("The structure '" << name << "' has no position: " << e.message());
            continue;
        }
        // Skipped before the map is indexed, because indexing would create an empty entry and the
        // structure would then count as found.
        if (points.empty() || structure.inverts.empty())
            continue;
        std::map<std::wstring, StructInvert>& inverts = m_structInverts[name];
        for (const QV::Invert& invert : structure.inverts)
            inverts[invert.refPipe] = StructInvert{points.front(), invert.elev};
    }
}

// Makes a line between the two structures a pipe refers to. The positions come from the structures
// and the pipe's own data gives only size and centre, so both ends must be resolved before
// anything is committed.
void LandXmlDataImporter::import(const QV::Pipe& pipe) {
    const auto start = m_structInverts.find(pipe.refStart);
    const auto end = m_structInverts.find(pipe.refEnd);
    // Catches only the case where both structures are unknown. With just one of them missing, the
    // import goes on and fails at the check of from and to below.
    if (start == m_structInverts.end() && end == m_structInverts.end())
        throw wexception(L"Could not find referenced structs. Failed to import pipe.");
    CityFeature& feature = *m_feature;
    feature.clearValues();
    feature.setValue(DatabaseObject::_Name, pipe.name);
    feature.setValue(DatabaseObject::_Description, pipe.desc);
    feature.setExternalID(pipe.name + L"_" + pipe.name);
    double sizeX = 0, sizeY = 0;
    // Reduces the shapes to two sizes: sizeX takes the height and sizeY the width, with the
    // diameter used for both when circular. A channel counts with its wider side, so a top of 3
    // and a bottom of 2 give 3.
    switch (pipe.shape) {
    case QV::Pipe::Circular:
        sizeX = sizeY = pipe.diameter;
        break;
    case QV::Pipe::Elliptical:
    case QV::Pipe::Egg:
        sizeX = pipe.height;
        sizeY = pipe.span;
        break;
    case QV::Pipe::Rectangular:
        sizeX = pipe.height;
        sizeY = pipe.width;
        break;
    case QV::Pipe::Channel:
        sizeX = pipe.height;
        sizeY = std::max(pipe.widthTop, pipe.widthBottom);
        break;
    default:
        throw wexception(L"Unsupported pipe type found in pipe element " + pipe.name);
    }
    SetIfPresent(feature, Pipeline::_Diameter, diameterInMetres(sizeX));
    SetIfPresent(feature, CityFeature::_ModelScaleX, diameterInMetres(sizeX));
    SetIfPresent(feature, CityFeature::_ModelScaleY, diameterInMetres(sizeY));
    // These point into m_structInverts, which must not be changed while they are in use. Each
    // structure has to list this pipe by name among its inverts; a reference from the pipe alone
    // is not enough.
    const StructInvert* from = nullptr;
    const StructInvert* to = nullptr;
    if (start != m_structInverts.end()) {
        const auto found = start->second.find(pipe.name);
        if (found != start->second.end())
            from = &found->second;
    }
    if (end != m_structInverts.end()) {
        const auto found = end->second.find(pipe.name);
        if (found != end->second.end())
            to = &found->second;
    }
    if (!from || !to)
        throw wexception(L"Couldn't insert pipe " + pipe.name + L" into the model");
    // Position and elevation are passed separately because one structure can join pipes at
    // different heights: the position is shared, the invert elevation belongs to this pipe.
    GeometryBuffer geometry =
        Geometry(LandXMLPipeConverter::Convert(from->position, to->position, pipe.center,
                                               from->elevation, to->elevation),
                 kLine);
    geoTransform(geometry);
    SetGeometry(feature, geometry);
    feature.setValue(CityFeature::_ManualStyle, m_landXmlConfig->style);
    commit(feature);
}

} // namespace api
} // namespace orv
