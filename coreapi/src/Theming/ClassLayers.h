#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace orv {

class Database;

namespace api {

// Per class, the generation layers that show it, with -1 -> {-1} (every layer) added.
std::map<std::int16_t, std::set<std::int64_t>> ReadClassLayers(const std::shared_ptr<Database>& db);

} // namespace api
} // namespace orv
