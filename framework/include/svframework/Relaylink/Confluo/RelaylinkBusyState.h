#pragma once

// "RelaylinkBusyState", version "1.0": peers tell each other while they are handling a message
// ("Busy") and once they have finished ("Ready"). Same rules as the other kinds
// (RelaylinkDCC.h), without any tracing.

#include "svframework/SvFrameworkExport.h"

namespace Confluo {

class SVFRAMEWORK_EXPORT RelaylinkBusyStateMessage {
public:
    static void encode(int document, bool busy);
    // `busy` is true exactly when the state reads "Busy".
    static bool decode(int document, bool& busy);
    // Looks at the version only when the root has the kind's name.
    static bool matches(int document);

private:
    RelaylinkBusyStateMessage() = delete;
};

} // namespace Confluo
