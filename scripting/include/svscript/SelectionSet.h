/*
 * Gives scripts a handle on a native selection that spans the feature classes of a model. The
 * object holds no selection data itself, just a shared pointer, so two wrappers made over one
 * selection show the same state. The base registers a pointer conversion but no constructor, so
 * scripts receive these objects from native code. Model::ExportModel takes such an object to
 * choose what it writes.
 */
#pragma once

#include <memory>

#include <QObject>
#include <QScriptValue>
#include <QString>
#include <QVector>

#include "svcoreapi/Data/SelectionSet.h"
#include "svscript/BBox2d.h"
#include "svscript/Enums.h"
#include "svscript/FeatureSet.h"
#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A selection over all feature classes of a model as scripts see it: a view over a city-model
// selection, which holds one feature set per class and announces its own changes. A class id
// of -1 stands for every class.
class SVSCRIPT_EXPORT SelectionSet : public ObjectWrapper<SelectionSet, QObject> {
    Q_OBJECT
    Q_PROPERTY(QVector<int> UsedClassIDs READ GetUsedClassIDs)
    Q_PROPERTY(QVector<int> SelectableClassIDs READ GetSelectableClassIDs)

public:
    // The pointer must not be null: GetSelectionSet dereferences it without a check.
    explicit SelectionSet(const std::shared_ptr<orv::api::SelectionSet>& selection);

    const orv::api::SelectionSet& GetSelectionSet() const { return *m_selection; }
    orv::api::SelectionSet& GetSelectionSet() { return *m_selection; }

    virtual QVector<int> GetUsedClassIDs() const;
    virtual QVector<int> GetSelectableClassIDs() const;

public slots:
    virtual FeatureSet* GetFeatureSet(int classID, bool create = false);
    virtual bool IsSelectableClassID(int classID) const;
    // SelectableClassIDs has no WRITE part, so scripts change the list by calling this slot, not
    // by assigning the property.
    virtual void SetSelectableClassIDs(const QVector<int>& classIDs);
    virtual void SetSelectableClassID(int classID, bool isSelectable);
    virtual void Clear(int classID = -1);
    virtual void AddAllFeatures(int classID);
    // Ids arrive as script numbers, exact up to 2^53: 9007199254740993 becomes 9007199254740992
    // and would name another feature.
    virtual void CombineFeature(Enums::OperationType op, int classID, Int64 featID);
    virtual void CombineFeatures(Enums::OperationType op, int classID, const QScriptValue& featIDs);
    // The class id comes last here so that it can be left out for every class; in CombineFeature
    // it is required and comes before the id.
    virtual void CombineFilter(Enums::OperationType op, const QString& filter, int classID = -1);
    virtual void CombineExtent(Enums::OperationType op, BBox2d* extent,
                               Enums::FdoSpatialOperation spatialOp);
    virtual void CombineSpatialFilter(Enums::OperationType op, const QString& wktGeometry,
                                      Enums::FdoSpatialOperation spatialOp);
    // FromScriptValue turns a script object of another class into null, so null can arrive here.
    virtual void CombineSet(Enums::OperationType op, SelectionSet* other);
    virtual void ToggleFeature(int classID, Int64 featID);
    virtual void Invert(int classID = -1);
    virtual QString GetFilter(int classID) const;
    virtual bool QueryIsEmpty(int classID = -1) const;
    virtual bool QueryContains(int classID, Int64 featID) const;
    virtual bool QueryContainsOnly(int classID, Int64 featID) const;
    virtual Int64 QueryCount(int classID = -1) const;
    virtual Int64 QueryFeatures(const QScriptValue& outFeatRowsCB, int classID = -1);
    virtual BBox2d* QueryExtent(int classID = -1) const;
    virtual void QueryRefresh(int classID = -1);
    virtual QString ToString() const;

private:
    // Shared ownership keeps the native selection alive for as long as a wrapper over it exists.
    std::shared_ptr<orv::api::SelectionSet> m_selection;
};

} // namespace js
} // namespace velm
