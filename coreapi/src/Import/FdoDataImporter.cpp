#include "svcoreapi/Import/FdoDataImporter.h"

#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/IPropertyMapping.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"

#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "linebuffer/RS_OutputStream.h"

namespace orv {
namespace api {

namespace {

// Writes the geometry into the feature as FGF.
void SetGeometry(CityObject& feature, const GeometryBuffer& geometry) {
    RS_BufferOutputStream fgf(256);
    geometry.ToAgf(fgf);
    feature.setGeometry(fgf.data(), static_cast<int>(fgf.length()));
}

} // namespace

FdoDataImporter::FdoDataImporter(FdoDataImportConfig* config) : BaseFdoDataImporter(config) {
    m_areaFromCommits = true;
}

FdoDataImporter::~FdoDataImporter() = default;

bool FdoDataImporter::impl() {
    Source db = openSource();
    fdo::Table* table = db ? (*db)[m_fdoConfig->sourceFdoFeatureClassName.c_str()] : nullptr;
    if (!table) {
        ORV_LOG_ERROR("Failed to access source data.");
        return false;
    }
    Database* model = m_config->database;
    CityObject target(model, m_config->targetClassName);
    fdo::Row* row = target.record();
    if (!row) {
        ORV_LOG_ERROR("the model has no feature class " << m_config->targetClassName);
        return false;
    }
    target.beginBulk();
    FdoPtr<FdoFilter> filter(srcFilter());
    std::shared_ptr<IPropertyMapping> mapper = PropertyMappingRegistry::GetMapper();
    if (!mapper) {
        ORV_LOG_ERROR("no property mapper is registered; the features of "
                      << m_config->name << " cannot be imported");
        target.endBulk();
        return false;
    }
    if (!mapper->prepare(m_fdoConfig, model->GetSchemaInfo(), table, row)) {
        target.endBulk();
        return false;
    }
    // The run's state lives only while the run does, also when an exception ends it.
    struct RunState {
        FdoDataImporter& importer;
        ~RunState() {
            importer.m_target = nullptr;
            importer.m_mapper.reset();
        }
    } state{*this};
    m_target = &target;
    m_mapper = mapper;
    m_targetLayout = nullptr;
    const bool read = rowLoop(table, filter.p);
    target.endBulk();
    m_target = nullptr;
    // A mapper that failed during the run (its script threw) fails the run: what it wrote is
    // not kept, and the features it never reached keep their earlier copies.
    if (!mapper->finish(table, row)) {
        ORV_LOG_ERROR("the mapping of the features of " << m_config->name
                                                        << " failed; nothing is imported");
        return false;
    }
    return read;
}

bool FdoDataImporter::processRow(const fdo::Row* row, const GeometryBuffer* geometry) {
    fdo::Row& target = *m_target->record();
    if (m_mapper->mapRow(row, &target)) {
        // Without an external ID of the mapper's, the source's identity keeps the feature
        // recognisable on the next import.
        if (target.Def() != m_targetLayout) {
            m_targetLayout = target.Def();
            m_externalColumn = target.Def()->IndexOf(CityObject::_ExternalID);
            m_modifiedColumn = target.Def()->IndexOf(CityObject::_ModifiedDateTime);
        }
        const int external = m_externalColumn;
        const int identity = row->Def()->IndexOfID();
        if (external >= 0 && identity >= 0 && target[external].IsNull()) {
            const fdo::Value& id = (*row)[identity];
            const wchar_t* text = id.IsValid() && !id.IsNull() ? id.AsString() : nullptr;
            if (text)
                target[external].Reset(text, true);
        }
        const int column = target.Def()->IndexOfGeom();
        const fdo::Value* mapped = column >= 0 ? &target[column] : nullptr;
        if (mapped && mapped->IsValid() && !mapped->IsNull() && mapped->BlobLen() > 0) {
            // A geometry of the mapper's is taken as in source coordinates.
            GeometryBuffer own(8);
            own.LoadFromAgf(mapped->AsBlob(), static_cast<unsigned>(mapped->BlobLen()));
            geoTransform(own);
            if (own.point_count() > 0)
                own.OrientPolygons(false);
            SetGeometry(*m_target, own);
        } else {
            SetGeometry(*m_target, *geometry);
        }
        // Left unset for the model to stamp, unless the mapper gave one.
        const int modified = m_modifiedColumn;
        commit(*m_target, modified >= 0 ? &target[modified] : nullptr);
    }
    // Every source row starts from an empty target row, so no value of one feature is
    // carried into the next.
    target.Invalidate();
    return !m_mapper->stopRequested();
}

} // namespace api
} // namespace orv
