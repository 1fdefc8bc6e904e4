#pragma once

#include <map>
#include <memory>

#include "svcore/BBox.h"

namespace orv {

class Database;
class ModelCity;

// What the draw tool asks of the open model, kept apart from the graphics context's headers
// (whose sky enumeration is named as the core model's is).
std::shared_ptr<Database> ModelDatabase(const std::shared_ptr<ModelCity>& city);
void GenerateModelRegions(const std::shared_ptr<ModelCity>& city,
                          const std::map<short, BBox<2, double>>* regions);

} // namespace orv
