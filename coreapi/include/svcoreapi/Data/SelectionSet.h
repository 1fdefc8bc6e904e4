#pragma once

#include "svcoreapi/Data/FeatureSet.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"
#include "svcore/runtime/Enumerate.h"

#include "Fdo/FdoFilter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace orv {

class Database;
class GeometryBuffer;

namespace api {

// The selection of one model: one feature set per class that has been selected into, and the
// classes that may be selected at all. A negative class id stands for every class. Every
// change is announced through the hooks, which run with the selection lock held.
class SVCOREAPI_EXPORT SelectionSet {
public:
    using OperationType = FeatureSet::OperationType;
    using ClassFeatureID = std::pair<std::int16_t, std::int64_t>;
    using ClassRow = FeatureSet::ClassRow;

    // Takes over one reference of the base filter, which may be null. The selectable classes
    // are those whose class type is 104 or above 200.
    SelectionSet(const std::shared_ptr<Database>& db, FdoFilter* baseFilter);
    virtual ~SelectionSet();
    SelectionSet(const SelectionSet&) = delete;
    SelectionSet& operator=(const SelectionSet&) = delete;

    virtual std::shared_ptr<Database> getDatabase() const;
    virtual std::shared_ptr<const FeatureSet> getFeatureSet(std::int16_t classId) const;
    // Makes an empty set for a selectable class when asked to and it has none.
    virtual std::shared_ptr<FeatureSet> getFeatureSet(std::int16_t classId, bool create);
    virtual void getUsedClassIDs(IEnumerate<std::int16_t>& sink) const;
    virtual void getSelectableClassIDs(IEnumerate<std::int16_t>& sink) const;
    virtual bool isSelectableClassID(std::int16_t classId) const;
    virtual void setSelectableClassIDs(IEnumeration<std::int16_t>& classIds);
    virtual void setSelectableClassID(std::int16_t classId, bool selectable);
    virtual void clear(std::int16_t classId);
    virtual void addAllFeatures(std::int16_t classId);
    virtual void combineFeature(OperationType op, std::int16_t classId, std::int64_t featureId);
    virtual void combineFeatures(OperationType op, IEnumeration<ClassFeatureID>& features);
    virtual void combineFeatures(OperationType op, std::int16_t classId,
                                 IEnumeration<std::int64_t>& featureIds);
    // The filter stays the caller's.
    virtual void combineFilter(OperationType op, FdoFilter* filter, std::int16_t classId);
    virtual void combineExtent(OperationType op, const BBox<2, double>& box,
                               FdoSpatialOperations spatialOp);
    virtual void combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                                      FdoSpatialOperations spatialOp);
    // Reads the other selection without its lock.
    virtual void combineSet(OperationType op, const SelectionSet& other);
    virtual void toggleFeature(std::int16_t classId, std::int64_t featureId);
    virtual void invert(std::int16_t classId);
    // With a reference for the caller; null for a class without a feature set.
    virtual FdoFilter* getFilter(std::int16_t classId, bool withBaseFilter) const;
    virtual bool queryIsEmpty(std::int16_t classId) const;
    virtual bool queryContains(std::int16_t classId, std::int64_t featureId) const;
    virtual bool queryContainsOnly(std::int16_t classId, std::int64_t featureId) const;
    // A negative limit means no limit.
    virtual std::int64_t queryCount(std::int16_t classId, std::int64_t limit) const;
    virtual std::int64_t queryClassFeatureIDs(IEnumerate<ClassFeatureID>& sink,
                                              std::int16_t classId, std::int64_t limit) const;
    virtual std::int64_t queryFeatures(IEnumerate<ClassRow>& sink, std::int16_t classId,
                                       std::int64_t limit) const;
    virtual BBox<2, double> queryExtent(std::int16_t classId) const;
    // Announces a change without one, so that listeners read the selection again.
    virtual void queryRefresh(std::int16_t classId);

    std::wstring prettyPrint() const;

protected:
    virtual void signalSelectionWillChange(std::int16_t classId);
    virtual void signalSelectionHasChanged(std::int16_t classId);
    virtual void signalSelectableClassIDsHaveChanged();

private:
    using Sets = std::map<std::int16_t, std::shared_ptr<FeatureSet>>;
    std::shared_ptr<FeatureSet> makeFeatureSet(std::int16_t classId) const;
    // Calls the hooks around `change`.
    template <class Change> void changing(std::int16_t classId, Change change);
    template <class Visit> void eachMatching(std::int16_t classId, Visit visit) const;

    std::shared_ptr<Database> m_db;
    FdoFilter* m_baseFilter;
    std::set<std::int16_t> m_selectable;
    Sets m_sets;
    mutable std::recursive_mutex m_mutex;
};

} // namespace api
} // namespace orv
