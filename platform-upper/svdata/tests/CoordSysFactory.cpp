// The tests stand in for the higher library that gives models their coordinate systems.
#include "svdata/Database.h"

#include "svcore/coordsys/SRSCoordSys.h"

namespace coord_sys_factory {

namespace {

const bool kInstalled = (orv::Database::SetCoordinateSystemFactory(
                             [](const std::wstring& wkt) { return orv::SRSCoordSys::Create(wkt); }),
                         true);

} // namespace

} // namespace coord_sys_factory
