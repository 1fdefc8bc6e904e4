/*
 * Gives typed access to the feature tables of a model. The constants name columns, and the short
 * getters and setters pass them to the one record that DatabaseObject holds. A query has to fill
 * that record before a getter can return a stored row, and a changed value reaches the file only
 * through insert or update. The static builders make filters for the base's queries, counts,
 * updates and removals. The concrete classes differ mainly in their columns and in the table name
 * they hand to the base constructor.
 */
#pragma once

#include "svdata/DatabaseObject.h"

#include "Fdo/FdoFilter.h"

// A forward declaration is enough because the header only passes pointers to this type. Code that
// creates a value for the filter below needs the FDO header that defines it.
class FdoStringValue;

namespace orv {

// A feature of any class: identity, source, placement and description.
class SVDATA_EXPORT CityObject : public DatabaseObject {
public:
    // A constant here does not prove that an opened model has the column: opening a file adds no
    // columns, so hasProperty() is the test for models from elsewhere.
    static constexpr const wchar_t* _ExternalID = L"_ExternalID";
    static constexpr const wchar_t* _DataSourceID = L"_DataSourceID";
    static constexpr const wchar_t* _ElevationOffset = L"_ElevationOffset";
    static constexpr const wchar_t* _ToolTip = L"_ToolTip";
    static constexpr const wchar_t* _Link = L"_Link";
    // The same column as Journal::ModifiedColumn. Triggers in the file stamp it when a writer
    // leaves it alone, and a time set explicitly is kept, so set it only to record a particular
    // time.
    static constexpr const wchar_t* _ModifiedDateTime = L"_ModifiedDateTime";
    // The lifespan of the real object (date-times), as the source states it.
    static constexpr const wchar_t* _CreationDate = L"_CreationDate";
    static constexpr const wchar_t* _TerminationDate = L"_TerminationDate";

    using DatabaseObject::DatabaseObject;

    std::wstring getExternalID() const { return getStringValue(_ExternalID); }
    // Changes the held record only. For example, queryAndRead(7), setExternalID(L"A1"), update(7)
    // writes this column and leaves the unset ones alone, unless record() was handed out before or
    // prepareWrite() sets more.
    void setExternalID(const std::wstring& v) { setValue(_ExternalID, v); }
    std::wstring getDataSourceID() const { return getStringValue(_DataSourceID); }
    void setDataSourceID(const std::wstring& v) { setValue(_DataSourceID, v); }
    double getElevationOffset() const { return getDoubleValue(_ElevationOffset); }
    void setElevationOffset(double v) { setValue(_ElevationOffset, v); }
    // Tooltip and link have typed getters only; to write them, call setValue with the column
    // constant.
    std::wstring getToolTip() const { return getStringValue(_ToolTip); }
    std::wstring getLink() const { return getStringValue(_Link); }

    // Filters the caller releases.
    static FdoFilter*
    CreateFilterByDataSourceID(const std::wstring& id,
                               FdoComparisonOperations op = FdoComparisonOperations_EqualTo);
    // Suits a single id; for many lookups in a row, the overload below allows one filter to be
    // reused by changing its value's text. A literal nullptr selects that overload, because it
    // converts to a pointer without building a string. Check the resulting filter before handing
    // it to update or remove, where a null filter means all rows.
    static FdoFilter*
    CreateFilterByExternalID(const std::wstring& id,
                             FdoComparisonOperations op = FdoComparisonOperations_EqualTo);
    // The filter compares with the value object itself, so a query reads the text the value
    // holds when the query runs (the filter keeps a reference).
    static FdoFilter*
    CreateFilterByExternalID(FdoStringValue* id,
                             FdoComparisonOperations op = FdoComparisonOperations_EqualTo);
    // Features whose geometry meets the box by `op` (envelope-intersects by default), that
    // changed at or after `time` (UTC, "YYYY-MM-DDTHH:MM:SSZ"; the model stamps every insert
    // and update) when it is not empty, and that pass `filter` when given.
    static FdoFilter*
    CreateFilter(const BBox<2, double>& box, FdoFilter* filter = nullptr,
                 const std::wstring& time = std::wstring(),
                 FdoSpatialOperations op = FdoSpatialOperations_EnvelopeIntersects);
};

// A feature of a class above 200: it may carry a 3D model and a style.
class SVDATA_EXPORT CityFeature : public CityObject {
public:
    // These columns sit here and not in CityObject, so a Markup, which derives from CityObject
    // directly, has no constants or accessors for a model or style.
    static constexpr const wchar_t* _ModelUri = L"_ModelUri";
    static constexpr const wchar_t* _ModelVisible = L"_ModelVisible";
    static constexpr const wchar_t* _ManualStyle = L"_ManualStyle";
    static constexpr const wchar_t* _RuleStyle = L"_RuleStyle";
    static constexpr const wchar_t* _ModelRotation = L"_ModelRotation";
    static constexpr const wchar_t* _ModelScaleX = L"_ModelScaleX";
    static constexpr const wchar_t* _ModelScaleY = L"_ModelScaleY";
    static constexpr const wchar_t* _ModelScaleZ = L"_ModelScaleZ";
    static constexpr const wchar_t* _ModelTranslateZ = L"_ModelTranslateZ";

    using CityObject::CityObject;

    std::wstring getModelUri() const { return getStringValue(_ModelUri); }
    void setModelUri(const std::wstring& v) { setValue(_ModelUri, v); }
    // A model shows unless hidden explicitly.
    bool isModelVisible() const { return isNull(_ModelVisible) || getBoolValue(_ModelVisible); }
    // Stores an explicit true or false. The unset state, which also counts as visible, comes back
    // only through setNull(_ModelVisible), so a filter for visible features has to accept null as
    // well as true.
    void setModelVisible(bool v) { setValue(_ModelVisible, v); }
};

class SVDATA_EXPORT Building : public CityFeature {
public:
    static constexpr const wchar_t* _Height = L"_Height";
    static constexpr const wchar_t* _RoofHeight = L"_RoofHeight";
    static constexpr const wchar_t* _RoofHeightAbsolute = L"_RoofHeightAbsolute";
    static constexpr const wchar_t* _RoofType = L"_RoofType";
    static constexpr const wchar_t* _RoofMaterial = L"_RoofMaterial";
    static constexpr const wchar_t* _Storeys = L"_Storeys";
    // Degrees from the horizontal.
    static constexpr const wchar_t* _RoofSlope = L"_RoofSlope";
    // The table name, which both constructors pass on. If the model has no such class, the object
    // is still constructed but isValid() is false, so test that before use.
    static const wchar_t* ClassName() { return L"Buildings"; }

    // Explicit, so that a database pointer never turns into an accessor silently in a function
    // call.
    explicit Building(Database* db) : CityFeature(db, ClassName()) {}
    explicit Building(const std::shared_ptr<Database>& db) : CityFeature(db, ClassName()) {}

    double getHeight() const { return getDoubleValue(_Height); }
    // The value stays in the record after a write, and insert writes every value held. When adding
    // several buildings with one accessor, call clearValues() between them, or a height set for
    // the first goes into the next one too.
    void setHeight(double v) { setValue(_Height, v); }
    double getRoofHeight() const { return getDoubleValue(_RoofHeight); }
    void setRoofHeight(double v) { setValue(_RoofHeight, v); }
};

// Roads and railways. The elevation offsets at the start and the end of the line are added to
// the object's own elevation offset.
class SVDATA_EXPORT TransportationBase : public CityFeature {
public:
    static constexpr const wchar_t* _Width = L"_Width";
    // With an _ElevationOffset of 2, a start offset of 1 and an end offset of 3, the line begins
    // at an offset of 3 and ends at 5.
    static constexpr const wchar_t* _ElevationOffsetFrom = L"_ElevationOffsetFrom";
    static constexpr const wchar_t* _ElevationOffsetTo = L"_ElevationOffsetTo";
    using CityFeature::CityFeature;
    double getWidth() const { return getDoubleValue(_Width); }
    void setWidth(double v) { setValue(_Width, v); }
};

class SVDATA_EXPORT Road : public TransportationBase {
public:
    static constexpr const wchar_t* _Lanes = L"_Lanes";
    static constexpr const wchar_t* _LanesForward = L"_LanesForward";
    static constexpr const wchar_t* _LanesBackward = L"_LanesBackward";
    static const wchar_t* ClassName() { return L"Roads"; }
    explicit Road(Database* db) : TransportationBase(db, ClassName()) {}
    explicit Road(const std::shared_ptr<Database>& db) : TransportationBase(db, ClassName()) {}
};

class SVDATA_EXPORT Railway : public TransportationBase {
public:
    static constexpr const wchar_t* _Tracks = L"_Tracks";
    // Declared separately from Road::_Lanes, though the text is the same: the two classes share
    // only TransportationBase, which has no lane column.
    static constexpr const wchar_t* _Lanes = L"_Lanes";
    static const wchar_t* ClassName() { return L"Railways"; }
    explicit Railway(Database* db) : TransportationBase(db, ClassName()) {}
    explicit Railway(const std::shared_ptr<Database>& db) : TransportationBase(db, ClassName()) {}
};

class SVDATA_EXPORT WaterArea : public CityFeature {
public:
    static constexpr const wchar_t* _WaterType = L"_WaterType";
    static constexpr const wchar_t* _Depth = L"_Depth";
    static constexpr const wchar_t* _WaterLevel = L"_WaterLevel";
    static constexpr const wchar_t* _BufferWidth = L"_BufferWidth";
    static constexpr const wchar_t* _BankWidth = L"_BankWidth";
    // The table name is not the C++ type name, so take it from here and do not derive it from the
    // type.
    static const wchar_t* ClassName() { return L"Water"; }
    explicit WaterArea(Database* db) : CityFeature(db, ClassName()) {}
    explicit WaterArea(const std::shared_ptr<Database>& db) : CityFeature(db, ClassName()) {}
};

class SVDATA_EXPORT Barrier : public CityFeature {
public:
    // Barrier has no typed accessors of its own; read this with getDoubleValue(Barrier::_Height).
    // The constant repeats Building's text because the two classes are siblings.
    static constexpr const wchar_t* _Height = L"_Height";
    static constexpr const wchar_t* _BarrierType = L"_BarrierType";
    static const wchar_t* ClassName() { return L"Barriers"; }
    explicit Barrier(Database* db) : CityFeature(db, ClassName()) {}
    explicit Barrier(const std::shared_ptr<Database>& db) : CityFeature(db, ClassName()) {}
};

class SVDATA_EXPORT Coverage : public CityFeature {
public:
    static constexpr const wchar_t* _CoverageType = L"_CoverageType";
    static constexpr const wchar_t* _Category = L"_Category";
    static const wchar_t* ClassName() { return L"Coverages"; }
    explicit Coverage(Database* db) : CityFeature(db, ClassName()) {}
    explicit Coverage(const std::shared_ptr<Database>& db) : CityFeature(db, ClassName()) {}
};

class SVDATA_EXPORT Pipeline : public CityFeature {
public:
    static constexpr const wchar_t* _Diameter = L"_Diameter";
    static constexpr const wchar_t* _Material = L"_Material";
    static constexpr const wchar_t* _StartConnectorID = L"_StartConnectorID";
    static constexpr const wchar_t* _EndConnectorID = L"_EndConnectorID";
    static constexpr const wchar_t* _PipeType = L"_PipeType";
    // The same column names as in TransportationBase, but a pipeline is not one, so code written
    // against that base does not cover pipelines.
    static constexpr const wchar_t* _ElevationOffsetFrom = L"_ElevationOffsetFrom";
    static constexpr const wchar_t* _ElevationOffsetTo = L"_ElevationOffsetTo";
    static constexpr const wchar_t* _SizeX = L"_SizeX";
    static constexpr const wchar_t* _SizeY = L"_SizeY";
    static const wchar_t* ClassName() { return L"Pipelines"; }
    explicit Pipeline(Database* db) : CityFeature(db, ClassName()) {}
    explicit Pipeline(const std::shared_ptr<Database>& db) : CityFeature(db, ClassName()) {}
};

class SVDATA_EXPORT PipeConnector : public CityFeature {
public:
    static constexpr const wchar_t* _ConnectorType = L"_ConnectorType";
    static constexpr const wchar_t* _Diameter = L"_Diameter";
    static constexpr const wchar_t* _Depth = L"_Depth";
    // Degrees.
    static constexpr const wchar_t* _Orientation = L"_Orientation";
    static constexpr const wchar_t* _SizeX = L"_SizeX";
    static constexpr const wchar_t* _SizeY = L"_SizeY";
    static constexpr const wchar_t* _Height = L"_Height";
    static const wchar_t* ClassName() { return L"PipeConnectors"; }
    explicit PipeConnector(Database* db) : CityFeature(db, ClassName()) {}
    explicit PipeConnector(const std::shared_ptr<Database>& db) : CityFeature(db, ClassName()) {}
};

// Sketches drawn over the model.
class SVDATA_EXPORT Markup : public CityObject {
public:
    static constexpr const wchar_t* _AssetType = L"_AssetType";
    static constexpr const wchar_t* _StrokeFile = L"_StrokeFile";
    static constexpr const wchar_t* _FillFile = L"_FillFile";
    static constexpr const wchar_t* _ScaleX = L"_ScaleX";
    static constexpr const wchar_t* _ScaleY = L"_ScaleY";
    static constexpr const wchar_t* _Smoothing = L"_Smoothing";
    static constexpr const wchar_t* _Color = L"_Color";
    // This table's class type is ClassType_Markups, 104: above 100, so it counts as a city-object
    // class, but below the 200 range that CityFeature stands for.
    static const wchar_t* ClassName() { return L"Markups"; }
    explicit Markup(Database* db) : CityObject(db, ClassName()) {}
    explicit Markup(const std::shared_ptr<Database>& db) : CityObject(db, ClassName()) {}
    std::wstring getAssetType() const { return getStringValue(_AssetType); }
    void setAssetType(const std::wstring& v) { setValue(_AssetType, v); }
};

} // namespace orv
