#pragma once

#include "svframework/SvFrameworkExport.h"

#include <functional>

#include <QString>

namespace orv {

// Where the first "<tooltip .../>" or "<tooltip ...>...</tooltip>" wrapper of a tooltip text
// lies (a wrapper with content runs to the last "</tooltip>"); start -1 when it has none.
struct ToolTipWrapperSpan {
    int start = -1;
    int length = 0;
};
SVFRAMEWORK_EXPORT ToolTipWrapperSpan FindToolTipWrapper(const QString& text);

// Fills the "%Name%" placeholders (a name of ASCII letters and underscores) of a tooltip
// template from left to right with what the lookup gives (nothing when it answers false); other
// percent signs stay as written. Each value is made safe for where it lands:
// - in the wrapper, XML-escaped, so that it stays inside its attribute or text; placeholders
//   inside the wrapper's "script" elements are left as written (scripts read the feature's row
//   themselves);
// - in a body that is an address, as it is;
// - in an HTML body, HTML-escaped, so that a value shows as the text it is;
// - in a plain-text body, as it is, after which the body is turned into the HTML that shows
//   the same text, for otherwise a value that looks like markup would be rendered as markup.
SVFRAMEWORK_EXPORT QString ExpandToolTipTemplate(
    const QString& text, const std::function<bool(const QString& name, QString& value)>& lookup);

} // namespace orv
