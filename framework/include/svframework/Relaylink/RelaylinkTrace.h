#pragma once

#include "svframework/SvFrameworkExport.h"

#include <string>

namespace orv {

// Trace categories of the inter-application messaging, registered by name when the library is
// loaded; each category has the handle of the hub's trace service that its tracing calls use.
class SVFRAMEWORK_EXPORT RelaylinkTrace {
public:
    // The handle of a registered category; 0 for a name that was never registered.
    static int Handle(const std::string& category);
    // Registers a category with the hub's trace service (again: the same handle) and returns
    // its handle, above 0.
    static int Register(const std::string& category, const std::string& sourceFile);

private:
    RelaylinkTrace() = delete;
};

} // namespace orv
