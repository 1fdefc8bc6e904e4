#pragma once

// The document the edit tool's benchmark shows: its model records generation runs instead of
// running them (kept apart from the graphics context's headers, whose sky enumeration is named
// as the core model's is).

#include <memory>
#include <string>

#include "svframework/OrvDocument.h"

namespace orv {
class OrvApplication;
}

namespace editbench {

// A new empty model at the path, as the application makes them.
bool NewModel(orv::OrvApplication& app, const std::wstring& path);

// The model file opened by a document whose City() is a second model over the same file that
// only counts its Generate calls.
std::unique_ptr<orv::OrvDocument> OpenUngeneratedDocument(const std::wstring& path, int* runs);

} // namespace editbench
