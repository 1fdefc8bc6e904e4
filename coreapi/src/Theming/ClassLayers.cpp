/*
 * Scans the layers once and turns their class lists round into a map from class to layers; if the
 * query fails, only the -1 entry remains.
 */
#include "Theming/ClassLayers.h"

#include "svdata/Layer.h"

namespace orv {
namespace api {

std::map<std::int16_t, std::set<std::int64_t>>
ReadClassLayers(const std::shared_ptr<Database>& db) {
    std::map<std::int16_t, std::set<std::int64_t>> layers;
    layers[-1] = {InvalidLayerID()};
    Layer layer(db);
    if (!layer.querySequential(nullptr, nullptr, true))
        return layers;
    while (layer.readNext())
        for (short cls : layer.getClassIDs())
            layers[cls].insert(layer.getID());
    layer.endQuery();
    return layers;
}

} // namespace api
} // namespace orv
