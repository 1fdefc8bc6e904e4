#pragma once

#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The scripting library's part of program start-up, called once before any import can run:
// imports map their features through scripts from then on (the mapper and the writer of the
// scripts made from mapping tables), a "For this session" permission for scripts stored
// in models from an earlier run of the program goes back to "Ask", and the scripts of pages in
// balloons run as that permission stands for the open model (never asking).
SVSCRIPT_EXPORT void Initialize();

} // namespace js
} // namespace velm
