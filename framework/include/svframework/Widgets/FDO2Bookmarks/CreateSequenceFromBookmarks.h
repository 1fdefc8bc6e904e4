#pragma once

#include <string>
#include <vector>

#include "svframework/SvFrameworkExport.h"
#include "svnavui/Core/animation/BookmarkInfo.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {

class Sequence;

// A camera-path sequence with one shot per bookmark, each looking horizontally toward its
// neighbour, then lowered by its tilt and turned by its rotation. The other camera members
// come from the template. Null for fewer than two bookmarks; the caller owns the result.
SVFRAMEWORK_EXPORT Sequence* CreateSequenceFromBookmarks(const std::vector<BookmarkInfo>& bookmarks,
                                                         const std::wstring& name,
                                                         const CameraParameters& camera);

} // namespace Orbitra
