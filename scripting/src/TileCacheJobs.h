#pragma once

#include <map>
#include <memory>
#include <string>

#include <QString>

#include "svcore/BBox.h"

namespace orv {
class Database;
class OrvDocument;
namespace api {
class CoreCityModel;
}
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
    // After an import into the class: the model's tile cache follows in the box, as after an
    // import from the data sources panel. Nothing for a model the application has not opened.
    static void GenerateImported(const orv::api::CoreCityModel* model,
                                 const std::wstring& className, const orv::BBox<2, double>& box,
                                 const QString& progressTitle);
    // The active model's database, null without one.
    static std::shared_ptr<orv::Database> ActiveCityDb();
};

} // namespace js
} // namespace velm
