// The services the city-data layer asks of the libraries above it: coordinate systems made
// from a model's WKT, and the model's versions. Installed when the library is loaded, so that
// every model opened through this library answers both.
#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/Database.h"
#include "svversions/DbVersions.h"

namespace orv {
namespace api {

namespace {

bool InstallModelServices() {
    Database::SetCoordinateSystemFactory(
        [](const std::wstring& wkt) { return SRSCoordSys::Create(wkt); });
    RegisterDatabaseVersions();
    return true;
}

const bool kInstalled = InstallModelServices();

} // namespace

} // namespace api
} // namespace orv
