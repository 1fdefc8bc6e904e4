/*
 * Defines the special members of FbxExportConfig with their default behaviour, so a copy is made
 * member by member.
 */
#include "svfbx/FbxExportConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"

namespace orv {

FbxExportConfig::FbxExportConfig() = default;
FbxExportConfig::FbxExportConfig(const FbxExportConfig& other) = default;
FbxExportConfig& FbxExportConfig::operator=(const FbxExportConfig& other) = default;
FbxExportConfig::~FbxExportConfig() = default;

} // namespace orv
