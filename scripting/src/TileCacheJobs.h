#pragma once

#include <map>
#include <memory>

#include <QString>

#include "svcore/BBox.h"

namespace orv {
class Database;
class OrvDocument;
} // namespace orv

namespace velm {
namespace js {

// The framework's model of a document, kept apart from the script sources because its header
// declares a script meta type of its own.
class TileCacheJobs {
public:
    using Regions = std::map<short, orv::BBox<2, double>>;

    // Generates the document's model (whole, or the regions) on the thread pool and returns
    // once the work has finished, the user interface alive meanwhile. Nothing happens for a
    // document without a model.
    static void Generate(orv::OrvDocument* document, bool waitForCompletion, bool centerView,
                         const QString& progressTitle);
    // classID < 0 stands for every class of the model's schema.
    static void Invalidate(orv::OrvDocument* document, int classID, const orv::BBox<2, double>& box,
                           const QString& progressTitle);
    static Regions InvalidationRegions(int classCount, int classID,
                                       const orv::BBox<2, double>& box);
    // The active model's database, null without one.
    static std::shared_ptr<orv::Database> ActiveCityDb();
};

} // namespace js
} // namespace velm
