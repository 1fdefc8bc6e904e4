#pragma once
// One table of an ODBC data source and the columns that may carry its points.
#include "svcore/SvCoreExport.h"

#include <list>
#include <string>

namespace orv {

/// The columns offered for one ordinate, and the one chosen.
class SVCORE_EXPORT OdbcColumnChoice {
public:
    /// With `firstByDefault`, reading an unset choice picks the first candidate;
    /// otherwise it stays absent (empty) until a column is chosen.
    explicit OdbcColumnChoice(bool firstByDefault = true) : m_firstByDefault(firstByDefault) {}

    /// The chosen column; empty when none is chosen (see the constructor).
    const std::wstring& Get();
    /// Chooses `name`, which must be one of the candidates (exact comparison);
    /// throws std::exception "Not supported value." otherwise.
    void Set(const std::wstring& name);
    const std::list<std::wstring>& Candidates() const { return m_candidates; }
    void AddCandidate(const std::wstring& name) { m_candidates.push_back(name); }

private:
    std::list<std::wstring> m_candidates;
    std::wstring m_chosen;
    bool m_firstByDefault = true;
};

class SVCORE_EXPORT OdbcLayer {
public:
    OdbcLayer(const std::wstring& dataStoreName, const std::wstring& qualifiedName,
              const std::wstring& className, const std::wstring& tableName,
              const std::wstring& extra);

    /// Offers the columns for X, Y and Z and chooses those named like an
    /// ordinate (ignoring case): "x" or "longitude" for X, "y" or "latitude"
    /// for Y, "z" for Z; a later match replaces an earlier one.
    void SetXYZColumns(const std::list<std::wstring>& columns);
    /// Table, class and spatial context names are all set.
    bool IsValid() const;

    const std::wstring& TableName() const { return m_tableName; }
    const std::wstring& ClassName() const { return m_className; }
    void SetClassName(const std::wstring& name) { m_className = name; }
    const std::wstring& Extra() const { return m_extra; }
    const std::wstring& SpatialContext() const { return m_spatialContext; }
    void SetSpatialContext(const std::wstring& name) { m_spatialContext = name; }
    bool InUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }
    const std::wstring& DataStoreName() const { return m_dataStoreName; }
    /// "<schema>:<table>".
    const std::wstring& QualifiedName() const { return m_qualifiedName; }
    OdbcColumnChoice& X() { return m_x; }
    OdbcColumnChoice& Y() { return m_y; }
    /// Absent unless a column is named "Z" or the caller chooses one: a
    /// height must never silently come from a horizontal ordinate.
    OdbcColumnChoice& Z() { return m_z; }

private:
    std::wstring m_tableName;
    std::wstring m_className;
    std::wstring m_extra;
    std::wstring m_spatialContext = L"Default";
    bool m_inUse = false;
    std::wstring m_dataStoreName;
    std::wstring m_qualifiedName;
    OdbcColumnChoice m_x;
    OdbcColumnChoice m_y;
    OdbcColumnChoice m_z{false};
};

} // namespace orv
