/*
 * Holds the settings of an FBX export as a plain value; the offset starts at zero and copies are
 * memberwise.
 */
#include "svframework/Widgets/FBXExport/FBXExportConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"

namespace orv {

FBXExportConfig::FBXExportConfig() : offset(0.0) {}

FBXExportConfig::FBXExportConfig(const FBXExportConfig& other) = default;

FBXExportConfig& FBXExportConfig::operator=(const FBXExportConfig& other) = default;

FBXExportConfig::~FBXExportConfig() = default;

} // namespace orv
