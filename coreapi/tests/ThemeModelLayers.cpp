/*
 * Inserts one layer record, covering the given classes, into the database.
 */
#include "svdata/Database.h"
#include "svdata/Layer.h"

#include <memory>
#include <vector>

namespace apitest {

void AddLayer(const std::shared_ptr<orv::Database>& db, const std::vector<short>& classIds) {
    orv::Layer layer(db);
    // Must precede the setters, whose values it would otherwise clear.
    layer.clearValues();
    layer.setNamePrefix(L"layer");
    layer.setClassIDs(classIds);
    layer.insert(nullptr);
}

} // namespace apitest
