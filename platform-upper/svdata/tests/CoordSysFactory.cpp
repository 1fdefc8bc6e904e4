// The tests stand in for the higher library that gives models their coordinate systems.
#include "svdata/Database.h"

#include "svcore/coordsys/SRSCoordSys.h"

namespace {

const bool kInstalled = (orv::Database::SetCoordinateSystemFactory(
                             [](const std::wstring& wkt) { return orv::SRSCoordSys::Create(wkt); }),
                         true);

} // namespace
