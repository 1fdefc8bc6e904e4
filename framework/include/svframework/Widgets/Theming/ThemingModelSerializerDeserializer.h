#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/runtime/Enumerate.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class ModelCity;
class ThemingItem;
class Themings;

// The theme files: "Thematics.xml" in a model's data folder, and export and import files of the
// same layout. A written file numbers the priorities 1, 2, 3, ... in document order.

// Writes the themes with the ids (all themes for an empty list, class by class in priority
// order) to the file; an id without a theme is passed over with a WARN line.
SVFRAMEWORK_EXPORT void serializeThemes(const std::shared_ptr<Themings>& themes,
                                        const std::shared_ptr<ModelCity>& city,
                                        const std::vector<std::int64_t>& ids,
                                        const std::wstring& path);
// Every theme into the model's "Thematics.xml".
SVFRAMEWORK_EXPORT void saveThematics(const std::shared_ptr<Themings>& themes,
                                      const std::shared_ptr<ModelCity>& city);

// Reads the whole file, checks every theme of it and only then adds them all, each disabled,
// to the list and hands each to `added`; a file that fails anywhere adds nothing (WARN line,
// false). A missing file answers false without a line. With `renumberPriorities` the themes
// take the priorities after the highest one in use, in document order; without, their stored
// ones.
SVFRAMEWORK_EXPORT bool deserializeThemes(const std::shared_ptr<Themings>& themes,
                                          const std::shared_ptr<ModelCity>& city,
                                          const std::wstring& path, bool renumberPriorities,
                                          IEnumerate<std::shared_ptr<ThemingItem>>& added);
// The model's "Thematics.xml" with its stored priorities.
SVFRAMEWORK_EXPORT bool loadThematics(const std::shared_ptr<Themings>& themes,
                                      const std::shared_ptr<ModelCity>& city,
                                      IEnumerate<std::shared_ptr<ThemingItem>>& added);

// Copies the model's "Thematics.xml" beside it under the first free name of "Thematics.xml.bak",
// "Thematics.xml.bak2", ..., so that a save cannot destroy themes that could not be read. False
// only when there is a file and it could not be copied; `copy` names the copy (empty when there
// was no file).
SVFRAMEWORK_EXPORT bool keepThematicsAside(const std::shared_ptr<ModelCity>& city,
                                           std::wstring& copy);

} // namespace orv
