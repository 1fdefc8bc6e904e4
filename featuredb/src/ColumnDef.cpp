#include "featuredb/ColumnDef.h"

#include "featuredb/Utf8.h"

namespace fdo {

ColumnDef::ColumnDef(const ColumnDef& other) {
    CopyFrom(other);
}

ColumnDef& ColumnDef::operator=(const ColumnDef& other) {
    CopyFrom(other);
    return *this;
}

ColumnDef::~ColumnDef() = default;

void ColumnDef::Initialize(const wchar_t* name, DataType type, int geomTypes,
                           const Value& defaultValue, const CoordSys* coordSys) {
    m_name = name ? name : L"";
    m_nameUtf8 = ToUtf8(m_name.c_str());
    m_type = type;
    m_geomTypes = geomTypes;
    if (&defaultValue != &m_default)
        m_default.CopyFrom(defaultValue);
    if (coordSys != m_coordSys.get())
        SetCoordSys(coordSys);
}

void ColumnDef::SetCoordSys(const CoordSys* coordSys) {
    // Copy first: the argument may be the entry this column owns.
    std::unique_ptr<CoordSys> copy = coordSys ? std::make_unique<CoordSys>(*coordSys) : nullptr;
    m_coordSys = std::move(copy);
}

void ColumnDef::CopyFrom(const ColumnDef& other) {
    if (this == &other)
        return;
    m_name = other.m_name;
    m_nameUtf8 = other.m_nameUtf8;
    m_type = other.m_type;
    m_geomTypes = other.m_geomTypes;
    SetCoordSys(other.m_coordSys.get());
    m_default.CopyFrom(other.m_default);
}

} // namespace fdo
