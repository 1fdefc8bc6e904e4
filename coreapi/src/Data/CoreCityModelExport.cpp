// The city model's export of regions into 3D model files.

#include "svcoreapi/Data/CoreCityModel.h"

#include "Data/ModelExportProcessor.h"

#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseDef.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svdata/SchemaInfo.h"
#include "svdata/Terrain.h"
#include "svfbx/FbxExportConfig.h"
#include "svfbx/FbxExporter.h"
#include "svgenerator/CityGenerator.h"
#include "townweave/TownweaveGenerator.h"

#include <cmath>

namespace orv {
namespace api {

namespace {

// Catches a single string from an enumerating getter. Returning false stops the enumeration after
// the first string, and the string is copied so that it outlives the call. If the getter reports
// nothing, the text stays empty.
class FolderText : public IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& text) override {
        m_text = text ? text : L"";
        return false;
    }
    const std::wstring& text() const { return m_text; }

private:
    std::wstring m_text;
};

// Feeds a vector of ids to the filter builder. It holds a reference to the vector, so the vector
// must outlive it. The position only moves forward, so one object serves a single pass.
class SignedIds : public IEnumeration<std::int64_t> {
public:
    explicit SignedIds(const std::vector<std::int64_t>& ids) : m_ids(ids) {}
    bool Next(std::int64_t& item) override {
        if (m_next >= m_ids.size())
            return false;
        item = m_ids[m_next++];
        return true;
    }

private:
    const std::vector<std::int64_t>& m_ids;
    std::size_t m_next = 0;
};

// The boundary is an axis-aligned box, so testing two opposite corners is enough to know that the
// whole box lies inside. An invalid box is refused first, because its corners mean nothing.
bool InsideBoundary(const BBox<2, double>& box, const SRSCoordSys& cs) {
    if (!box.isValid())
        return false;
    const BBox<2, double> boundary = cs.GetBoundary();
    return boundary.contains(box.minimum()) && boundary.contains(box.maximum());
}

// Brings the box into the target system; false when no transform can be made.
bool ToTarget(BBox<2, double>& box, const std::shared_ptr<SRSCoordSys>& modelCs,
              const std::shared_ptr<SRSCoordSys>& targetCs) {
    // Equal systems need no transform, so the box keeps its exact numbers.
    if (modelCs && targetCs && modelCs->IsSameAs(targetCs.get()))
        return true;
    std::shared_ptr<SRSTransform> transform = SRSTransform::Create(modelCs, targetCs);
    if (!transform || !transform->Transform(box)) {
        ORV_LOG_ERROR("3D model export: Could not create cs transformation.");
        return false;
    }
    return true;
}

// A box without area gets room for what stands on its line or point.
void Widen(BBox<2, double>& box) {
    const Vec<2, double> size = box.size();
    // One flat side is enough to widen both axes. A box from (5, 5) to (5, 9) has width 0 and
    // becomes (4.9, 4.9) to (5.1, 9.1). The margin is in units of the target system, because both
    // callers run this after ToTarget. It is the same on every side, so the centre does not move.
    if (size[0] != 0.0 && size[1] != 0.0)
        return;
    box = BBox<2, double>(Vec<2, double>(box.minimum()[0] - 0.1, box.minimum()[1] - 0.1),
                          Vec<2, double>(box.maximum()[0] + 0.1, box.maximum()[1] + 0.1));
}

} // namespace

// Fills the configuration for both exportModel overloads. It must run before the FbxExporter is
// built from the configuration.
void CoreCityModel::setupFbxExport(FbxExportConfig& config, const wchar_t* target,
                                   bool exportMaterials,
                                   const std::shared_ptr<SRSCoordSys>& targetCs,
                                   Vec<3, double> offset) const {
    config.targetFile = target ? target : L"";
    config.exportMaterials = exportMaterials;
    config.targetFolder = File::PathName(config.targetFile);
    config.coordinateSystem = targetCs;
    config.offset = offset;
    FolderText resources, assets, data;
    getResourceDataFolder(resources);
    getAssetsDataFolder(assets);
    getCityDataFolder(data);
    // The folders are appended, not replaced, so the configuration should be a new one. One that
    // is filled twice would list each folder twice.
    config.searchFolders.push_back(resources.text());
    config.searchFolders.push_back(assets.text());
    config.searchFolders.push_back(data.text());
    config.classNames.clear();
    // Without a database there is no schema to take names from, so the class names stay empty
    // while the rest of the configuration is already set.
    if (!m_db)
        return;
    const fdo::DatabaseDef& schema = m_db->Schema();
    // A class ID is the index of its table in the schema, so the loop index serves as the key for
    // the display name.
    for (int i = 0; i < schema.Count(); ++i)
        config.classNames[static_cast<std::int16_t>(i)] =
            W2A_SLOW(m_db->GetSchemaInfo().displayName(schema[i].Name()));
}

namespace {

// Builds the generator settings for both exportModel overloads. The box must already be in the
// target system and widened, because the detail value is measured from it.
Townweave::TownweaveGenerator::Settings
GeneratorSettings(const CoreCityModel& model, const std::shared_ptr<SRSCoordSys>& modelCs,
                  const std::shared_ptr<SRSCoordSys>& targetCs, const BBox<2, double>& box) {
    Townweave::TownweaveGenerator::Settings settings;
    settings.database = model.Db();
    FolderText resources, data;
    model.getResourceDataFolder(resources);
    model.getCityDataFolder(data);
    settings.setResourcePath(resources.text());
    settings.setCityPath(data.text());
    settings.setSrs(modelCs, targetCs);
    settings.lod = CityGenerator::GetGeneratorLOD();
    const Vec<2, double> size = box.size();
    // The detail is the length of the region's diagonal: a region of 30 by 40 gives 50. Widen has
    // run before, so a single point still gives a length above zero.
    settings.detail = std::sqrt(size[0] * size[0] + size[1] * size[1]);
    return settings;
}

} // namespace

// Exports chosen features, given as lists of ids by class. The target system and the offset are
// worked out here from the box, which is expected in the model's own system. False is returned for
// a missing target, a bad extent, an unusable system or a failed transform, and otherwise the
// result is that of EndModel.
bool CoreCityModel::exportModel(const wchar_t* target,
                                const std::map<std::int16_t, std::vector<std::int64_t>>& features,
                                const BBox<2, double>& box, bool exportMaterials) {
    if (!target || !*target) {
        ORV_LOG_ERROR("3D model export: Missing target file.");
        return false;
    }
    // Without a database there is no model system either, so that case ends in the extent error
    // below.
    const std::shared_ptr<SRSCoordSys> modelCs = m_db ? m_db->GetCoordinateSystem() : nullptr;
    if (!modelCs || !InsideBoundary(box, *modelCs)) {
        ORV_LOG_ERROR("3D model export: Invalid extent.");
        return false;
    }
    // The projection is chosen from the untransformed box, so the extent has to be checked first.
    const std::shared_ptr<SRSCoordSys> targetCs = modelCs->GetBestFittingUTM84Projection(box);
    if (!targetCs || targetCs->IsGeographic() || targetCs->IsArbitrary()) {
        ORV_LOG_ERROR("3D model export: Invalid coordinate system.");
        return false;
    }
    // The transform works in place, so it gets a copy and the caller's box stays in model
    // coordinates.
    BBox<2, double> region = box;
    if (!ToTarget(region, modelCs, targetCs))
        return false;
    Widen(region);
    const Vec<2, double> centre = region.center();
    // The middle of the region in target coordinates becomes the offset, with height left at 0. A
    // region from (10, 30) to (20, 50) gives (15, 40, 0).
    const Vec<3, double> offset(centre[0], centre[1], 0.0);

    const Townweave::TownweaveGenerator::Settings settings =
        GeneratorSettings(*this, modelCs, targetCs, region);
    FbxExportConfig config;
    setupFbxExport(config, target, exportMaterials, targetCs, offset);
    FbxExporter exporter(config);
    ModelExportProcessor processor(exporter);
    // All generating has to happen between BeginModel and EndModel. An empty feature map still
    // goes through both, with no generator call in between.
    exporter.BeginModel();
    // One class at a time, so that every object is known by its class (see the processor).
    for (const auto& entry : features) {
        processor.setClass(entry.first, false);
        Townweave::TownweaveGenerator::generate(processor, settings, region,
                                                Townweave::TownweaveGenerator::FeatureIDs{entry});
    }
    return exporter.EndModel();
}

// Exports whole classes, picked by the layers with the given ids. Unlike the overload above, the
// caller supplies the target system and the offset, so several exports can share one origin.
bool CoreCityModel::exportModel(const wchar_t* target, IEnumeration<std::uint64_t>& layerIds,
                                const BBox<2, double>& box,
                                const std::shared_ptr<SRSCoordSys>& targetCs,
                                const Vec<3, double>& offset, bool exportMaterials) {
    if (!target || !*target) {
        ORV_LOG_ERROR("3D model export: Missing target file.");
        return false;
    }
    if (!targetCs || targetCs->IsGeographic() || targetCs->IsArbitrary()) {
        ORV_LOG_ERROR("3D model export: Invalid coordinate system.");
        return false;
    }
    const std::shared_ptr<SRSCoordSys> modelCs = m_db ? m_db->GetCoordinateSystem() : nullptr;
    if (!modelCs || !InsideBoundary(box, *modelCs)) {
        ORV_LOG_ERROR("3D model export: Invalid extent.");
        return false;
    }
    BBox<2, double> region = box;
    if (!ToTarget(region, modelCs, targetCs))
        return false;
    Widen(region);

    std::vector<std::int64_t> ids;
    std::uint64_t id = 0;
    // The ids come unsigned, while the filter builder reads signed ones. This also drains the
    // enumeration, so the caller cannot read it again without a reset of its own.
    while (layerIds.Next(id))
        ids.push_back(static_cast<std::int64_t>(id));
    std::vector<short> classIds;
    // With no layer ids the query is skipped and the class list stays empty, which leads to the
    // fallback over the schema below.
    if (!ids.empty()) {
        SignedIds idList(ids);
        FdoPtr<FdoFilter> filter(CreateFdoIdInFilter(DatabaseObject::_ID, idList));
        Layer layer(m_db);
        if (filter && layer.querySequential(filter.p)) {
            while (layer.readNext()) {
                std::vector<std::wstring> names;
                const std::wstring text = layer.getClassNames();
                std::size_t start = 0;
                while (start <= text.size()) {
                    // When no separator is left, find gives npos and the minimum turns it into the
                    // end of the text. For "A;;B" the pieces are A, an empty one that is skipped,
                    // and B. After the last piece start is one past the size, which ends the loop.
                    const std::size_t end = std::min(text.find(L';', start), text.size());
                    if (end > start)
                        names.push_back(text.substr(start, end - start));
                    start = end + 1;
                }
                // A layer that names more than one class also brings in the terrain texture class,
                // so two names add three class IDs. A layer with one name adds just that class.
                if (names.size() > 1)
                    classIds.push_back(m_db->GetClassID(TerrainTexture::ClassName()));
                for (const std::wstring& name : names)
                    classIds.push_back(m_db->GetClassID(name));
            }
            layer.endQuery();
        }
    }
    // Reached when no ids were given, and also when the layers found name no class. All classes of
    // the schema are then taken whose type is above 100, except type 104.
    if (classIds.empty()) {
        const fdo::DatabaseDef& schema = m_db->Schema();
        for (int i = 0; i < schema.Count(); ++i) {
            const int type = m_db->GetClassType(static_cast<short>(i));
            if (type > 100 && type != 104)
                classIds.push_back(static_cast<short>(i));
        }
    }

    const Townweave::TownweaveGenerator::Settings settings =
        GeneratorSettings(*this, modelCs, targetCs, region);
    FbxExportConfig config;
    setupFbxExport(config, target, exportMaterials, targetCs, offset);
    FbxExporter exporter(config);
    ModelExportProcessor processor(exporter);
    exporter.BeginModel();
    // A class named twice (by two layers) is made once.
    std::vector<short> done;
    for (short classId : classIds) {
        // Class IDs are schema indexes starting at 0, so a negative one stands for no class and
        // must not reach the processor. For the list 7, 9, 7 the generator runs for 7 and 9.
        if (classId < 0 || std::find(done.begin(), done.end(), classId) != done.end())
            continue;
        done.push_back(classId);
        processor.setClass(classId, true);
        Townweave::TownweaveGenerator::generate(processor, settings, region, L"", {classId});
    }
    return exporter.EndModel();
}

} // namespace api
} // namespace orv
