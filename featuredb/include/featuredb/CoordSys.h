#pragma once

#include "featuredb/FeatureDbExport.h"
#include "featuredb/NameIndex.h"

#include <string>
#include <vector>

namespace fdo {

// A spatial context: its name, coordinate system code and WKT.
class FEATUREDB_EXPORT CoordSys {
public:
    CoordSys() = default;
    // A null argument leaves that text empty.
    CoordSys(const wchar_t* name, const wchar_t* code, const wchar_t* wkt);

    const wchar_t* Name() const { return m_name.c_str(); }
    const wchar_t* Code() const { return m_code.c_str(); }
    const wchar_t* Wkt() const { return m_wkt.c_str(); }

private:
    std::wstring m_name;
    std::wstring m_code;
    std::wstring m_wkt;
};

// A list of spatial contexts, found by name.
class FEATUREDB_EXPORT CoordSysDef {
public:
    CoordSysDef() = default;
    CoordSysDef(const CoordSysDef& other);
    CoordSysDef& operator=(const CoordSysDef& other);

    void Initialize(const CoordSys* entries, int count);
    void Cleanup();

    int Count() const { return static_cast<int>(m_entries.size()); }
    const CoordSys& operator[](int index) const { return m_entries[index]; }
    const CoordSys* operator[](const wchar_t* name) const;
    int IndexOf(const wchar_t* name) const;

private:
    std::vector<CoordSys> m_entries;
    NameIndex m_index;
};

} // namespace fdo
