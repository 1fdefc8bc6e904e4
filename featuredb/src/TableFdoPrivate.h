#pragma once

// What the parts of TableFdo (TableFdo*.cpp) share.

#include "Diagnostics.h"

#include "Fdo/Fdo.h"

namespace fdo {
namespace table_fdo_detail {

// The caller's FdoCaught releases the exception.
inline void Report(FdoException* e) {
    detail::ReportError(e->GetExceptionMessage());
}

} // namespace table_fdo_detail
} // namespace fdo
