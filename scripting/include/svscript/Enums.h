/*
 * Gives scripts and native code one shared set of named integers for the choices the script API
 * takes. Each enumeration is registered with Qt's meta-object system, which makes its keys and
 * numbers readable at run time, and has its own range check. A number coming from a script is
 * first turned into the enumeration type and then handed to the check of that type before it is
 * used. The class holds no data; everything here is a type or a static function.
 */
#pragma once

#include <QObject>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The named values of the script API. Scripts read them as velm.Enums.<key>; setters and slots
// that take one check it with IsValidEnum, which tests a range, not the set of named keys.
// Every enumeration has int as its fixed type: a script may hand over any number (-1 for
// anything that is not one), and the range checks must see it unchanged.
class SVSCRIPT_EXPORT Enums : public ObjectWrapperWithScriptCtor<Enums, QObject> {
    Q_OBJECT

public:
    // The enumerations are unscoped, so all their keys share the scope of the class and a key may
    // appear only once in it. That is why None can belong to SkyType while the geometry keys carry
    // a prefix. Zero is a real operation here, Set, not an undefined marker.
    enum OperationType : int { Set = 0, Add = 1, Remove = 2, Intersect = 3 };
    // Q_ENUM has to follow the definition of its enumeration. It records the key texts, so
    // renaming a key also changes the name looked up at run time.
    Q_ENUM(OperationType)

    enum FdoSpatialOperation : int {
        Contains = 0,
        Crosses = 1,
        Disjoint = 2,
        Equals = 3,
        Intersects = 4,
        Overlaps = 5,
        Touches = 6,
        Within = 7,
        CoveredBy = 8,
        Inside = 9,
        EnvelopeIntersects = 10
    };
    Q_ENUM(FdoSpatialOperation)

    enum GeometryType : int {
        Geometry_None = 0,
        Geometry_Point = 1,
        Geometry_LineString = 2,
        Geometry_Polygon = 3,
        Geometry_MultiPoint = 4,
        Geometry_MultiLineString = 5,
        // The numbers 8 and 9 have no key, so a check from the first to the last key lets them
        // through; a switch over this type needs a default branch.
        Geometry_MultiPolygon = 6,
        Geometry_MultiGeometry = 7,
        Geometry_CurveString = 10,
        Geometry_CurvePolygon = 11,
        Geometry_MultiCurveString = 12,
        Geometry_MultiCurvePolygon = 13
    };
    Q_ENUM(GeometryType)

    enum Unit : int {
        Millimeters = 0,
        Centimeters = 1,
        Meters = 2,
        Kilometers = 3,
        Inches = 4,
        Feet = 5,
        Yards = 6,
        Miles = 7,
        Points = 8,
        USSurveyFeet = 9,
        // Shares 12 with Undefined, UnitsEnd and SpeedUnitsEnd. Looking up the key text of 12 in
        // the meta-object gives this name, the first one declared.
        UndefinedLengthUnit = 12,
        KilometersPerHour = 10,
        MilesPerHour = 11,
        Undefined = 12,
        UnitsEnd = 12,
        // The Begin and End keys bound half-open ranges: lengths run from 0 to 9 and speeds from
        // 10 to 11, so 10 is both LengthUnitsEnd and KilometersPerHour. A new length unit
        // therefore means moving the speeds and the bounds along with it.
        LengthUnitsBegin = 0,
        LengthUnitsEnd = 10,
        SpeedUnitsBegin = 10,
        SpeedUnitsEnd = 12
    };
    Q_ENUM(Unit)

    enum SkyType : int { None = 0, Sphere = 1, Box = 2, Phys = 3 };
    Q_ENUM(SkyType)

    enum ZHandling : int { KeepZ = 0, IgnoreZ = 1, ReplaceZ = 2 };
    Q_ENUM(ZHandling)

    enum AnchorType : int { LocalOrigin = 0, Center2D = 1, Center3D = 2, LowerLeftFront = 3 };
    Q_ENUM(AnchorType)

    enum LandXMLType : int { Surface = 0, Corridor = 1, Parcel = 2, Pipe = 3, Struct = 4 };
    Q_ENUM(LandXMLType)

    enum RasterType : int { UndefinedRaster = 0, Terrain = 1, Texture = 2 };
    Q_ENUM(RasterType)

    enum ColorPaletteType : int { RGB = 0, HSV_CCW = 1, HSV_CW = 2, UserPalette = 3 };
    Q_ENUM(ColorPaletteType)

    enum ThemeDistributionType : int {
        Individual = 0,
        Quantile = 1,
        Equal = 2,
        Logarithm = 3,
        StandardDeviation = 4,
        Jenks = 5
    };
    Q_ENUM(ThemeDistributionType)

    enum CatalogType : int {
        // The same number as a script value that is not a number converts to, so the two cannot be
        // told apart afterwards.
        UndefinedCatalogType = -1,
        BarrierStyle = 0,
        CoverageStyle = 1,
        FacadeStyle = 2,
        FacadeTheme = 3,
        Material = 4,
        PipelineStyle = 5,
        PipeconnectorStyle = 6,
        TransportationStyle = 7,
        StreetStyle = 8,
        RailwayStyle = 9,
        WaterareaStyle = 10,
        InstancedStyle = 11,
        MaterialGroupStyle = 12
    };
    Q_ENUM(CatalogType)

    enum MessageBoxButton : int {
        NoButton = 0,
        // From here each key is a single bit, with the values of Qt's standard message box
        // buttons, so buttons combine by OR: Yes with No is 16384 + 65536 = 81920, a number
        // without a key.
        Ok = 1024,
        Save = 2048,
        SaveAll = 4096,
        Open = 8192,
        Yes = 16384,
        YesToAll = 32768,
        No = 65536,
        NoToAll = 131072,
        Abort = 262144,
        Retry = 524288,
        Ignore = 1048576,
        Close = 2097152,
        Cancel = 4194304,
        Discard = 8388608,
        Help = 16777216,
        Apply = 33554432,
        Reset = 67108864,
        RestoreDefaults = 134217728
    };
    Q_ENUM(MessageBoxButton)

    enum ImageClassification : int {
        UndefinedImageClassification = 0,
        Aerial = 1,
        Satellite = 2,
        TopographicMap = 3,
        SmoothColor = 4,
        DiscreteColor = 5
    };
    Q_ENUM(ImageClassification)

    enum ColorMode : int {
        UndefinedColorMode = 0,
        GrayColorMode = 1,
        GrayAlphaColorMode = 2,
        RgbColorMode = 3,
        RgbaColorMode = 4
    };
    Q_ENUM(ColorMode)

    enum FileOptions : int {
        // Single bits again, combined by OR: AbsolutePaths with Recursive is 1 + 8 = 9. No option
        // at all is 0, which has no key.
        AbsolutePaths = 1,
        IncludeFiles = 2,
        IncludeSubfolders = 4,
        Recursive = 8,
        CaseInsensitive = 16,
        IncludeHidden = 32,
        OverwriteExisting = 64
    };
    Q_ENUM(FileOptions)

    enum NetworkError : int {
        // The numbers are those of QNetworkReply::NetworkError, so they must not be renumbered.
        // They come in groups with wide gaps, closed by 99, 199, 299 and 399.
        NoError = 0,
        ConnectionRefusedError = 1,
        RemoteHostClosedError = 2,
        HostNotFoundError = 3,
        TimeoutError = 4,
        OperationCanceledError = 5,
        SslHandshakeFailedError = 6,
        TemporaryNetworkFailureError = 7,
        UnknownNetworkError = 99,
        ProxyConnectionRefusedError = 101,
        ProxyConnectionClosedError = 102,
        ProxyNotFoundError = 103,
        ProxyTimeoutError = 104,
        ProxyAuthenticationRequiredError = 105,
        UnknownProxyError = 199,
        ContentAccessDenied = 201,
        ContentOperationNotPermittedError = 202,
        ContentNotFoundError = 203,
        AuthenticationRequiredError = 204,
        ContentReSendError = 205,
        UnknownContentError = 299,
        ProtocolUnknownError = 301,
        ProtocolInvalidOperationError = 302,
        ProtocolFailure = 399
    };
    Q_ENUM(NetworkError)

    Enums() = default;

    // What a script value that is not a number converts to.
    static int UndefinedValue();

    // The overload is picked by the enumeration type, and a plain int matches none of them, so
    // callers convert first. A new enumeration needs its own overload, or calls with it do not
    // compile.
    static bool IsValidEnum(OperationType value);
    static bool IsValidEnum(FdoSpatialOperation value);
    static bool IsValidEnum(GeometryType value);
    static bool IsValidEnum(Unit value);
    static bool IsValidEnum(SkyType value);
    static bool IsValidEnum(ZHandling value);
    static bool IsValidEnum(AnchorType value);
    static bool IsValidEnum(LandXMLType value);
    static bool IsValidEnum(RasterType value);
    static bool IsValidEnum(ColorPaletteType value);
    static bool IsValidEnum(ThemeDistributionType value);
    static bool IsValidEnum(CatalogType value);
    static bool IsValidEnum(MessageBoxButton value);
    static bool IsValidEnum(ImageClassification value);
    static bool IsValidEnum(ColorMode value);
    static bool IsValidEnum(FileOptions value);
    static bool IsValidEnum(NetworkError value);
};

} // namespace js
} // namespace velm
