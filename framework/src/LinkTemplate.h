#pragma once

#include "svframework/SvFrameworkExport.h"

#include <functional>

#include <QString>

namespace orv {

// Expands "%name%" placeholders of a link, left to right: the text between two percent signs is
// a name, replaced by what the lookup gives (nothing when it answers false); after an odd
// percent sign the rest of the text is dropped.
SVFRAMEWORK_EXPORT QString ExpandLinkTemplate(
    const QString& link, const std::function<bool(const QString& name, QString& value)>& lookup);

// The file the local path names under the open model's data folder (the folder's path directly
// followed by the local path), as an absolute path; empty without an open model, when no such
// file exists, or when the path leads outside the data folder once "..", "." and symbolic links
// are resolved.
SVFRAMEWORK_EXPORT QString ModelDataFolderFile(const QString& localPath);

} // namespace orv
