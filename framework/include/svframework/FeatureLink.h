#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QString>
#include <QUrl>

#include "svcore/runtime/ObjectInfo.h"

namespace orv {

// The link of a feature of the active document's model (its link attribute, else its data
// source's link), with every "%column%" replaced by the feature's value of that column (nothing
// for an unknown column, a null value or a value that is not scalar); percent signs pair up from
// the left and a dangling one is dropped with the rest of the text. Empty without an open model,
// for an unknown class or feature, a class without a link column, or no link at all.
SVFRAMEWORK_EXPORT QString featureLinkUrl(const ObjectInfo::ClassFeatureID& feature);

// Opens the address with the desktop's handler and returns the handler's result. A local file
// that does not exist is looked for under the open model's data folder (the folder followed by
// the file's path); the lookup never leads out of that folder.
SVFRAMEWORK_EXPORT bool openLinkUrl(const QUrl& url);

// Opens the feature's link, read as an address the user typed; false when it has none.
SVFRAMEWORK_EXPORT bool openFeatureLink(const ObjectInfo::ClassFeatureID& feature);

} // namespace orv
