/*
 * Tolerates a missing city: the database is then null and a request to regenerate does nothing.
 */
#include "DrawToolModel.h"

#include "svframework/Model/ModelCity.h"

namespace orv {

std::shared_ptr<Database> ModelDatabase(const std::shared_ptr<ModelCity>& city) {
    return city ? city->Db() : nullptr;
}

void GenerateModelRegions(const std::shared_ptr<ModelCity>& city,
                          const std::map<short, BBox<2, double>>* regions) {
    if (city)
        city->Generate(regions, false, false);
}

} // namespace orv
