/*
 * Checks that plain numbers belong to the script-visible enumerations. The static assertions work
 * at compile time and pin the enumerators that share numbers with Qt and FDO, so such values can
 * pass between them by a plain cast. The IsValidEnum overloads work at run time: the type of the
 * argument picks the overload, and each compares the number with the last enumerator of its type.
 * They test a range, not membership, so a number in a gap between two enumerators passes too. Two
 * overloads shift the range because theirs does not start at zero.
 */
#include "svscript/Enums.h"

#include <cstdint>

#include <QMessageBox>
#include <QNetworkReply>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoGeometry.h"

namespace velm {
namespace js {

namespace {

// Values that cross to Qt and FDO unchanged must stay equal to theirs.
static_assert(int(Enums::NoButton) == int(QMessageBox::NoButton) &&
                  int(Enums::Ok) == int(QMessageBox::Ok) &&
                  int(Enums::Save) == int(QMessageBox::Save) &&
                  int(Enums::SaveAll) == int(QMessageBox::SaveAll) &&
                  int(Enums::Open) == int(QMessageBox::Open) &&
                  int(Enums::Yes) == int(QMessageBox::Yes) &&
                  int(Enums::YesToAll) == int(QMessageBox::YesToAll) &&
                  int(Enums::No) == int(QMessageBox::No) &&
                  int(Enums::NoToAll) == int(QMessageBox::NoToAll) &&
                  int(Enums::Abort) == int(QMessageBox::Abort) &&
                  int(Enums::Retry) == int(QMessageBox::Retry) &&
                  int(Enums::Ignore) == int(QMessageBox::Ignore) &&
                  int(Enums::Close) == int(QMessageBox::Close) &&
                  int(Enums::Cancel) == int(QMessageBox::Cancel) &&
                  int(Enums::Discard) == int(QMessageBox::Discard) &&
                  int(Enums::Help) == int(QMessageBox::Help) &&
                  int(Enums::Apply) == int(QMessageBox::Apply) &&
                  int(Enums::Reset) == int(QMessageBox::Reset) &&
                  int(Enums::RestoreDefaults) == int(QMessageBox::RestoreDefaults),
              "message box buttons differ from Qt's");

// A mismatch stops the build, so a Qt release that renumbered an error could not silently change
// what a script sees. A network error added to Enums needs its own line here, since an enumerator
// left out is not compared.
static_assert(
    int(Enums::NoError) == int(QNetworkReply::NoError) &&
        int(Enums::ConnectionRefusedError) == int(QNetworkReply::ConnectionRefusedError) &&
        int(Enums::RemoteHostClosedError) == int(QNetworkReply::RemoteHostClosedError) &&
        int(Enums::HostNotFoundError) == int(QNetworkReply::HostNotFoundError) &&
        int(Enums::TimeoutError) == int(QNetworkReply::TimeoutError) &&
        int(Enums::OperationCanceledError) == int(QNetworkReply::OperationCanceledError) &&
        int(Enums::SslHandshakeFailedError) == int(QNetworkReply::SslHandshakeFailedError) &&
        int(Enums::TemporaryNetworkFailureError) ==
            int(QNetworkReply::TemporaryNetworkFailureError) &&
        int(Enums::UnknownNetworkError) == int(QNetworkReply::UnknownNetworkError) &&
        int(Enums::ProxyConnectionRefusedError) ==
            int(QNetworkReply::ProxyConnectionRefusedError) &&
        int(Enums::ProxyConnectionClosedError) == int(QNetworkReply::ProxyConnectionClosedError) &&
        int(Enums::ProxyNotFoundError) == int(QNetworkReply::ProxyNotFoundError) &&
        int(Enums::ProxyTimeoutError) == int(QNetworkReply::ProxyTimeoutError) &&
        int(Enums::ProxyAuthenticationRequiredError) ==
            int(QNetworkReply::ProxyAuthenticationRequiredError) &&
        int(Enums::UnknownProxyError) == int(QNetworkReply::UnknownProxyError) &&
        int(Enums::ContentAccessDenied) == int(QNetworkReply::ContentAccessDenied) &&
        int(Enums::ContentOperationNotPermittedError) ==
            int(QNetworkReply::ContentOperationNotPermittedError) &&
        int(Enums::ContentNotFoundError) == int(QNetworkReply::ContentNotFoundError) &&
        int(Enums::AuthenticationRequiredError) ==
            int(QNetworkReply::AuthenticationRequiredError) &&
        int(Enums::ContentReSendError) == int(QNetworkReply::ContentReSendError) &&
        int(Enums::UnknownContentError) == int(QNetworkReply::UnknownContentError) &&
        int(Enums::ProtocolUnknownError) == int(QNetworkReply::ProtocolUnknownError) &&
        int(Enums::ProtocolInvalidOperationError) ==
            int(QNetworkReply::ProtocolInvalidOperationError) &&
        int(Enums::ProtocolFailure) == int(QNetworkReply::ProtocolFailure),
    "network errors differ from Qt's");

// FDO gives these operations as plain enumerators, so equal numbers are what lets a script's
// choice be cast to FdoSpatialOperations without a lookup table. Reordering the enumeration in
// Enums breaks the build here.
static_assert(int(Enums::Contains) == int(FdoSpatialOperations_Contains) &&
                  int(Enums::Crosses) == int(FdoSpatialOperations_Crosses) &&
                  int(Enums::Disjoint) == int(FdoSpatialOperations_Disjoint) &&
                  int(Enums::Equals) == int(FdoSpatialOperations_Equals) &&
                  int(Enums::Intersects) == int(FdoSpatialOperations_Intersects) &&
                  int(Enums::Overlaps) == int(FdoSpatialOperations_Overlaps) &&
                  int(Enums::Touches) == int(FdoSpatialOperations_Touches) &&
                  int(Enums::Within) == int(FdoSpatialOperations_Within) &&
                  int(Enums::CoveredBy) == int(FdoSpatialOperations_CoveredBy) &&
                  int(Enums::Inside) == int(FdoSpatialOperations_Inside) &&
                  int(Enums::EnvelopeIntersects) == int(FdoSpatialOperations_EnvelopeIntersects),
              "spatial operations differ from FDO's");

// FdoGeometry::GetType returns the buffer's type number as it is, and scripts can compare that
// with the Geometry_ values only while both numberings agree.
static_assert(int(Enums::Geometry_None) == int(FdoGeometryType_None) &&
                  int(Enums::Geometry_Point) == int(FdoGeometryType_Point) &&
                  int(Enums::Geometry_LineString) == int(FdoGeometryType_LineString) &&
                  int(Enums::Geometry_Polygon) == int(FdoGeometryType_Polygon) &&
                  int(Enums::Geometry_MultiPoint) == int(FdoGeometryType_MultiPoint) &&
                  int(Enums::Geometry_MultiLineString) == int(FdoGeometryType_MultiLineString) &&
                  int(Enums::Geometry_MultiPolygon) == int(FdoGeometryType_MultiPolygon) &&
                  int(Enums::Geometry_MultiGeometry) == int(FdoGeometryType_MultiGeometry) &&
                  int(Enums::Geometry_CurveString) == int(FdoGeometryType_CurveString) &&
                  int(Enums::Geometry_CurvePolygon) == int(FdoGeometryType_CurvePolygon) &&
                  int(Enums::Geometry_MultiCurveString) == int(FdoGeometryType_MultiCurveString) &&
                  int(Enums::Geometry_MultiCurvePolygon) == int(FdoGeometryType_MultiCurvePolygon),
              "geometry types differ from FDO's");

// The checks compare as unsigned 32-bit numbers, so negative values fall above every bound.
bool AtMost(int value, std::uint32_t last) {
    // With a bound of 5, the value 5 passes, 6 fails, and -1 turns into 4294967295 and fails as
    // well, so one comparison covers both ends of the range.
    return static_cast<std::uint32_t>(value) <= last;
}

} // namespace

// This value fails the checks made through AtMost, where it becomes the largest unsigned number,
// but passes the one for CatalogType, whose range begins at -1.
int Enums::UndefinedValue() {
    return -1;
}

// The bound has to be the enumerator with the highest number. One added after it is rejected until
// the bound is moved, and this holds for the overloads below as well.
bool Enums::IsValidEnum(OperationType value) {
    return AtMost(value, Intersect);
}
bool Enums::IsValidEnum(FdoSpatialOperation value) {
    return AtMost(value, EnvelopeIntersects);
}
bool Enums::IsValidEnum(GeometryType value) {
    return AtMost(value, Geometry_MultiCurvePolygon);
}
bool Enums::IsValidEnum(Unit value) {
    return AtMost(value, MilesPerHour);
}
bool Enums::IsValidEnum(SkyType value) {
    return AtMost(value, Phys);
}
bool Enums::IsValidEnum(ZHandling value) {
    return AtMost(value, ReplaceZ);
}
bool Enums::IsValidEnum(AnchorType value) {
    return AtMost(value, LowerLeftFront);
}
bool Enums::IsValidEnum(LandXMLType value) {
    return AtMost(value, Struct);
}
bool Enums::IsValidEnum(RasterType value) {
    return AtMost(value, Texture);
}
bool Enums::IsValidEnum(ColorPaletteType value) {
    return AtMost(value, UserPalette);
}
bool Enums::IsValidEnum(ThemeDistributionType value) {
    return AtMost(value, Jenks);
}
bool Enums::IsValidEnum(CatalogType value) {
    // Adding one to both sides moves the range so that it starts at -1: -1 wraps to 0 and passes,
    // 0 becomes 1 and passes, while -2 becomes 4294967295 and fails.
    return static_cast<std::uint32_t>(value) + 1u <= MaterialGroupStyle + 1u;
}
bool Enums::IsValidEnum(MessageBoxButton value) {
    // Qt's buttons are single bits, so the numbers between them pass too, among them combinations
    // such as Ok | Cancel. NoButton, which is zero, is accepted.
    return AtMost(value, RestoreDefaults);
}
bool Enums::IsValidEnum(ImageClassification value) {
    return AtMost(value, DiscreteColor);
}
bool Enums::IsValidEnum(ColorMode value) {
    return AtMost(value, RgbaColorMode);
}
bool Enums::IsValidEnum(FileOptions value) {
    // Subtracting one from both sides makes the range start at 1: zero wraps to 4294967295 and
    // fails, 1 becomes 0 and passes, and negative values stay far above the bound.
    return static_cast<std::uint32_t>(value) - 1u <= OverwriteExisting - 1u;
}
bool Enums::IsValidEnum(NetworkError value) {
    // Qt numbers its errors in groups with gaps between them, so an unused number such as 100
    // passes as well. NoError is zero and counts as valid.
    return AtMost(value, ProtocolFailure);
}

} // namespace js
} // namespace velm
