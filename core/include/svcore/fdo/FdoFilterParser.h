#pragma once

#include "svcore/SvCoreExport.h"
#include "svcore/runtime/Enumerate.h"

#include "Fdo/FdoIFilterProcessor.h"

#include <set>
#include <string>

class FdoIdentifier;

namespace fdo {
class TableDef;
}

namespace orv {

// Collects the property and class names a parsed FDO filter refers to, so
// that a filter can be checked against a feature table before it is applied.
// Let a filter visit it (FdoFilter::Process), then ask IsFilterApplicable.
class SVCORE_EXPORT FdoFilterParser : public FdoIFilterProcessor {
public:
    FdoFilterParser() = default;
    ~FdoFilterParser() override = default;

    void ProcessBinaryLogicalOperator(FdoBinaryLogicalOperator& filter) override;
    void ProcessUnaryLogicalOperator(FdoUnaryLogicalOperator& filter) override;
    void ProcessComparisonCondition(FdoComparisonCondition& filter) override;
    void ProcessInCondition(FdoInCondition& filter) override;
    void ProcessNullCondition(FdoNullCondition& filter) override;
    void ProcessSpatialCondition(FdoSpatialCondition& filter) override;
    void ProcessDistanceCondition(FdoDistanceCondition& filter) override;

    // Pushes one message per mismatch between the names collected and the
    // table ("<table>: class names do not match with: <class>", "<table>:
    // property not found: <property>"); true when there was none.
    bool IsFilterApplicable(const fdo::TableDef& table, IEnumerate<const wchar_t*>& messages) const;

protected:
    void Dispose() override { delete this; }

private:
    void Record(FdoIdentifier* identifier);

    std::set<std::wstring> m_properties;
    std::set<std::wstring> m_classes;
};

} // namespace orv
