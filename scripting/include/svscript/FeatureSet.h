#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QScriptValue>
#include <QString>

#include "Fdo/FdoFilter.h"
#include "svcoreapi/Data/FeatureSet.h"
#include "svscript/BBox2d.h"
#include "svscript/Enums.h"
#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A set of features of one class as scripts see it: a view over a city-model feature set that
// may be shared with a selection and other views; a change through any of them shows in all.
// The view checks and converts arguments; the set does the algebra and the queries.
class SVSCRIPT_EXPORT FeatureSet : public ObjectWrapper<FeatureSet, QObject> {
    Q_OBJECT
    Q_PROPERTY(int ClassID READ GetClassID)

public:
    explicit FeatureSet(const std::shared_ptr<orv::api::FeatureSet>& set);

    const std::shared_ptr<orv::api::FeatureSet>& GetFeatureSet() const { return m_set; }

    // False when the value is no array. Otherwise appends every element in index order (one
    // that is no number counts as 0) and answers whether none of them is negative.
    static bool ConvertToInts(const QScriptValue& value, std::vector<std::int64_t>& out);

    // The FDO text of a filter handed out with a reference for the caller, which this takes
    // over; false for no filter.
    static bool TakeFilterText(FdoFilter* owned, QString* text);

    virtual int GetClassID() const;

public slots:
    virtual void CombineFeature(Enums::OperationType op, Int64 featID);
    virtual void CombineFeatures(Enums::OperationType op, const QScriptValue& featIDs);
    virtual void CombineExtent(Enums::OperationType op, BBox2d* extent,
                               Enums::FdoSpatialOperation spatialOp);
    virtual void CombineFilter(Enums::OperationType op, const QString& filter);
    virtual void Invert();
    virtual void Clear();
    virtual void AddAllFeatures();
    virtual QString GetFilter() const;
    virtual bool QueryIsEmpty() const;
    virtual bool QueryContains(Int64 featID) const;
    virtual bool QueryContainsOnly(Int64 featID) const;
    virtual Int64 QueryCount() const;
    virtual Int64 QueryFeatureIDs(const QScriptValue& outFeatIDsCB);
    virtual Int64 QueryFeatures(const QScriptValue& outFeatRowsCB);
    virtual BBox2d* QueryExtent() const;
    virtual void QueryRefresh();
    virtual QString ToString() const;

private:
    std::shared_ptr<orv::api::FeatureSet> m_set;
};

} // namespace js
} // namespace velm
