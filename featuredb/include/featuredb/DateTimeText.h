#pragma once

#include "featuredb/FeatureDbExport.h"

class FdoDateTime;

namespace fdo {

// Date-times travel through Value as text: "YYYY-MM-DDThh:mm:ss.sss",
// "YYYY-MM-DD" or "hh:mm:ss.sss". Writes at most 64 characters (with the
// terminating zero) into `out`; false, and nothing written, when the
// date-time holds neither a date nor a time.
FEATUREDB_EXPORT bool DateTimeToText(const FdoDateTime& dateTime, wchar_t* out);

// Reads a date, a time, or both joined by 'T' or a blank (seconds optional).
// False when the text is none of these.
FEATUREDB_EXPORT bool TextToDateTime(const wchar_t* text, FdoDateTime& out);

} // namespace fdo
