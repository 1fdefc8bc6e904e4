#pragma once

// The object model of a LandXML file as the parser reads it (LandXML 1.0, 1.1 and 1.2):
// surfaces, alignments and roadways, parcels, pipe networks, units and coordinate system.
// Coordinates keep the file's order and units: northing, easting, elevation.

#include "svdata/SvDataExport.h"

#include <exception>
#include <map>
#include <string>
#include <vector>

namespace orv {

// Element states of LandXML ("existing", "proposed", "abandoned", "destroyed") as filter
// flags; an element without a state counts as existing.
struct Filter {
    enum State : unsigned {
        Existing = 1,
        Proposed = 2,
        Abandoned = 4,
        Destroyed = 8,
        AllStates = 15,
    };
};

// Length units of a LandXML file, numbered as the core's units (orv::Unit): the city-data
// layer sits below the core and cannot name its type.
namespace LandXMLUnit {
enum : int {
    Millimeters = 0,
    Centimeters = 1,
    Meters = 2,
    Kilometers = 3,
    Inches = 4,
    Feet = 5,
    Yards = 6,
    Miles = 7,
    USSurveyFeet = 9,
};
}

// What a pipe connector made from a LandXML structure looks like.
enum PipeConnectorType : int {
    PipeConnectorShaft = 0,   // a round shaft (manhole) of the structure's height
    PipeConnectorJoint = 1,   // a joint without a shaft
    PipeConnectorBox = 2,     // a rectangular shaft
    PipeConnectorUnknown = 3, // nothing known about the structure's shape
};

} // namespace orv

namespace QV {

// A LandXML content error: a value the model cannot use.
class SVDATA_EXPORT Exception : public std::exception {
public:
    explicit Exception(std::wstring message);
    const std::wstring& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::wstring m_message;
    std::string m_what;
};

// State attribute of an element; None when it has none (or one LandXML does not define).
enum class State { None, Existing, Proposed, Abandoned, Destroyed };

// A coordinate as LandXML writes it: northing, easting and an optional elevation.
struct Point {
    double v[3] = {0.0, 0.0, 0.0};
    int dims = 0; // 0: missing or unreadable; 2 or 3 coordinates otherwise

    bool valid() const { return dims >= 2; }
    double northing() const { return v[0]; }
    double easting() const { return v[1]; }
    double elevation() const { return dims > 2 ? v[2] : 0.0; }
};

// A surface point: <P id="..." name="...">northing easting elevation</P>.
struct P {
    std::wstring name;
    bool hasId = false;
    long long id = 0;
    Point point; // not valid when the text could not be read
};

// A triangle of a surface: three point ids; `invisible` for faces marked i="1", which lie
// outside the surface (holes, the hull's outside).
struct Face {
    long long p[3] = {0, 0, 0};
    bool valid = false;
    bool invisible = false;
};

struct Definition {
    std::wstring surfType;
    std::vector<P> points;
    std::vector<Face> faces;
};

struct Surface {
    std::wstring name;
    std::wstring desc;
    State state = State::None;
    bool hasDefinition = false;
    Definition definition;
};

enum class Rotation { None, Clockwise, CounterClockwise };

// One element of a coordinate geometry.
struct GeomElement {
    enum Kind { Line, Curve, Spiral, IrregularLine, Chain };
    Kind kind = Line;
    Point start;
    Point end;
    Point center; // curves
    Point pi;     // curves and spirals
    Rotation rot = Rotation::None;
    double radius = 0.0;
    double length = 0.0;
    std::vector<Point> points; // irregular lines and chains, in order
};

struct CoordGeom {
    std::vector<GeomElement> elements;
};

// A vertical point of a profile: station and elevation.
struct PVI {
    double station = 0.0;
    double elevation = 0.0;
    double curveLength = 0.0; // parabolic or circular curves; 0 for a plain PVI
};

struct ProfAlign {
    std::wstring name;
    std::vector<PVI> pvis;
};

struct Profile {
    std::wstring name;
    std::vector<ProfAlign> profAligns;
};

struct Alignment {
    std::wstring name;
    std::wstring desc;
    State state = State::None;
    double staStart = 0.0;
    double length = 0.0;
    bool hasCoordGeom = false;
    CoordGeom coordGeom;
    std::vector<Profile> profiles;
};

struct Roadway {
    std::wstring name;
    std::wstring desc;
    State state = State::None;
    bool hasAlignmentRefs = false;
    std::vector<std::wstring> alignmentRefs; // names, in the order of the attribute
};

struct Parcel {
    std::wstring name;
    std::wstring desc;
    State state = State::None;
    double area = 0.0;
    bool hasCoordGeom = false;
    CoordGeom coordGeom;
    std::vector<Parcel> parcels; // sub-parcels
};

// Where a pipe meets a structure.
struct Invert {
    std::wstring refPipe;
    std::wstring flowDir;
    bool hasElev = false;
    double elev = 0.0;
};

struct Struct {
    enum Shape { NoShape, Circular, Rectangular, Inlet, Outlet, Connection };
    std::wstring name;
    std::wstring desc;
    std::wstring network;
    State state = State::None;
    Point center;
    bool hasElevRim = false;
    double elevRim = 0.0;
    bool hasElevSump = false;
    double elevSump = 0.0;
    Shape shape = NoShape;
    double diameter = 0.0; // circular
    double length = 0.0;   // rectangular
    double width = 0.0;    // rectangular
    bool hasRotation = false;
    double rotation = 0.0; // degrees
    std::vector<Invert> inverts;
};

struct Pipe {
    enum Shape { NoShape, Circular, Elliptical, Egg, Rectangular, Channel };
    std::wstring name;
    std::wstring desc;
    std::wstring network;
    State state = State::None;
    std::wstring refStart;
    std::wstring refEnd;
    Point center; // the centre of a curved pipe
    Shape shape = NoShape;
    double diameter = 0.0;    // circular
    double height = 0.0;      // elliptical, egg, rectangular, channel
    double span = 0.0;        // elliptical, egg
    double width = 0.0;       // rectangular
    double widthTop = 0.0;    // channel
    double widthBottom = 0.0; // channel
};

// A whole file. The maps are ordered by name; of two elements of one kind with one name the
// first in the file is kept.
struct LandXML {
    std::wstring version;
    int linearUnit = orv::LandXMLUnit::Meters;
    int diameterUnit = orv::LandXMLUnit::Millimeters;
    bool hasCoordinateSystem = false;
    std::map<std::wstring, std::wstring> coordinateSystem; // attributes of <CoordinateSystem>
    std::map<std::wstring, Surface> surfaces;
    std::map<std::wstring, Alignment> alignments;
    std::map<std::wstring, Roadway> roadways;
    std::map<std::wstring, Parcel> parcels; // top-level parcels; sub-parcels inside them
    std::map<std::wstring, Pipe> pipes;
    std::map<std::wstring, Struct> structs;
};

} // namespace QV
