#include "featuredb/CoordSys.h"

namespace fdo {

CoordSys::CoordSys(const wchar_t* name, const wchar_t* code, const wchar_t* wkt)
    : m_name(name ? name : L""), m_code(code ? code : L""), m_wkt(wkt ? wkt : L"") {}

CoordSysDef::CoordSysDef(const CoordSysDef& other) {
    *this = other;
}

CoordSysDef& CoordSysDef::operator=(const CoordSysDef& other) {
    if (this != &other)
        Initialize(other.m_entries.data(), other.Count());
    return *this;
}

void CoordSysDef::Initialize(const CoordSys* entries, int count) {
    std::vector<CoordSys> copy;
    if (entries && count > 0)
        copy.assign(entries, entries + count);
    Cleanup();
    if (copy.empty())
        return;
    m_entries = std::move(copy);
    std::vector<const wchar_t*> names;
    for (const auto& entry : m_entries)
        names.push_back(entry.Name());
    m_index.Build(names.data(), static_cast<int>(names.size()));
}

void CoordSysDef::Cleanup() {
    m_index.Clear();
    m_entries.clear();
}

const CoordSys* CoordSysDef::operator[](const wchar_t* name) const {
    const int i = IndexOf(name);
    return i >= 0 ? &m_entries[i] : nullptr;
}

int CoordSysDef::IndexOf(const wchar_t* name) const {
    return m_index.Find(name);
}

} // namespace fdo
