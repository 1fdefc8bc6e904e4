#pragma once

#include "svcoreapi/Import/BaseFdoDataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <memory>

namespace fdo {
class TableDef;
}

namespace orv {

class CityObject;

namespace api {

class IPropertyMapping;

// Imports the features of an FDO source into one feature class of the model: the registered
// property mapper fills each target feature from its source row, and the feature is committed
// by external ID.
class SVCOREAPI_EXPORT FdoDataImporter : public BaseFdoDataImporter {
public:
    explicit FdoDataImporter(FdoDataImportConfig* config);
    ~FdoDataImporter() override;

protected:
    bool impl() override;
    bool processRow(const fdo::Row* row, const GeometryBuffer* geometry) override;
    // The target feature of the running import (null outside a run), for importers that set
    // values of their own before the mapping.
    CityObject* target() const { return m_target; }

private:
    CityObject* m_target = nullptr;
    std::shared_ptr<IPropertyMapping> m_mapper;
    // The target's columns found by name, once per run (and again should a row come with
    // another layout): its external ID and modification stamp.
    const fdo::TableDef* m_targetLayout = nullptr;
    int m_externalColumn = -1;
    int m_modifiedColumn = -1;
};

} // namespace api
} // namespace orv
