#include "SqliteDirectRow.h"

namespace sqlite_provider {

void DirectRow::Name(FdoString* const* names, FdoInt32 count) {
    // New names start a row of their own: nothing set or marked as a geometry under the old
    // ones stays behind at a position.
    m_values.clear();
    m_set.clear();
    m_geometry.clear();
    m_names.clear();
    m_info.reset();
    for (FdoInt32 i = 0; i < count; ++i)
        m_names.emplace_back(names[i] ? names[i] : L"");
}

void DirectRow::Map(const std::shared_ptr<const ClassInfo>& info) {
    std::vector<int> columns;
    columns.reserve(m_names.size());
    for (const std::wstring& name : m_names) {
        FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(name.c_str());
        columns.push_back(ColumnOf(*info, id.p));
    }
    m_values.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        m_values[i].first = columns[i];
    m_set.resize(m_values.size(), false);
    m_geometry.resize(m_values.size(), false);
    m_info = info;
}

const std::shared_ptr<const ClassInfo>& DirectRow::RowClass(Connection& connection,
                                                            FdoIdentifier* name) {
    const std::uint64_t generation = connection.SchemaGeneration();
    if (!m_rowClass || !name || name != m_rowClassName || generation != m_rowGeneration ||
        m_rowClassText != name->GetText()) {
        m_rowClass = connection.ClassNamed(name);
        m_rowClassName = name;
        m_rowClassText = name->GetText();
        m_rowGeneration = generation;
    }
    return m_rowClass;
}

WriteValue& DirectRow::At(FdoInt32 position) {
    if (position < 0 || static_cast<size_t>(position) >= m_values.size())
        ThrowCommand(L"No property is set at position " + std::to_wstring(position) + L".");
    m_set[static_cast<size_t>(position)] = true;
    m_geometry[static_cast<size_t>(position)] = false;
    return m_values[static_cast<size_t>(position)].second;
}

void DirectRow::SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size) {
    SetCellLob(At(position).bind, fgf, size, false);
    m_geometry[static_cast<size_t>(position)] = true;
}

void DirectRow::Finish(const ClassInfo& info, size_t position) {
    auto& v = m_values[position];
    FinishWriteValue(info.columns[static_cast<size_t>(v.first)], v.second, m_geometry[position]);
}

void DirectRow::Clear() {
    for (auto& v : m_values) {
        v.second.bind.kind = Cell::Null;
        v.second.bind.bytes.clear();
        v.second.hasBox = false;
    }
    m_set.assign(m_set.size(), false);
    m_geometry.assign(m_geometry.size(), false);
}

} // namespace sqlite_provider
