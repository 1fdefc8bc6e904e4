#include "featuredb/Row.h"

#include "Diagnostics.h"
#include "featuredb/Fgf.h"
#include "featuredb/Table.h"

#include <limits>
#include <string>

namespace fdo {

Row::Row(const TableDef* def) : m_def(def) {
    m_values = new Value[static_cast<size_t>(ValueCount())];
    Invalidate();
}

Row::Row(const Table* table) : m_def(table ? table->Def() : nullptr), m_table(table) {
    m_values = new Value[static_cast<size_t>(ValueCount())];
    Invalidate();
}

Row::Row(const Row& other) {
    CopyFrom(other);
}

Row& Row::operator=(const Row& other) {
    CopyFrom(other);
    return *this;
}

Row::~Row() {
    delete[] m_values;
}

void Row::CopyFrom(const Row& other) {
    if (this == &other) {
        for (int i = 0; i < ValueCount(); ++i)
            m_values[i].CopyFrom(Fetch(i));
        return;
    }
    if (m_def != other.m_def || !m_values) {
        delete[] m_values;
        m_values = nullptr;
        m_def = other.m_def;
        m_table = nullptr;
        m_values = new Value[static_cast<size_t>(ValueCount())];
    }
    for (int i = 0; i < ValueCount(); ++i)
        m_values[i].CopyFrom(other.Fetch(i));
}

Value& Row::Fetch(int column) const {
    Value& value = m_values[column];
    if (m_table && !value.IsValid())
        m_table->FetchCurrentValue(value, column);
    return value;
}

Value& Row::Missing(const wchar_t* name) const {
    const std::wstring message = std::wstring(L"no column named ") + (name ? name : L"") + L" in " +
                                 (m_def ? m_def->Name() : L"");
    detail::ReportError(message.c_str());
    m_missing.Invalidate();
    return m_missing;
}

Value& Row::operator[](int column) {
    return Fetch(column);
}
const Value& Row::operator[](int column) const {
    return Fetch(column);
}
const Value& Row::Get(int column) const {
    return Fetch(column);
}

Value& Row::operator[](const wchar_t* name) {
    const int i = m_def ? m_def->IndexOf(name) : -1;
    return i >= 0 ? Fetch(i) : Missing(name);
}

const Value& Row::operator[](const wchar_t* name) const {
    const int i = m_def ? m_def->IndexOf(name) : -1;
    return i >= 0 ? Fetch(i) : Missing(name);
}

std::int64_t Row::ID() const {
    if (!m_def || !m_def->HasID())
        return 0;
    return Fetch(m_def->IndexOfID()).AsInt();
}

const unsigned char* Row::Geom() const {
    if (!m_def || !m_def->HasGeom())
        return nullptr;
    return Fetch(m_def->IndexOfGeom()).AsBlob();
}

int Row::GeomLen() const {
    if (!m_def || !m_def->HasGeom())
        return 0;
    return Fetch(m_def->IndexOfGeom()).BlobLen();
}

void Row::GeomBBOX(double* box, int column) const {
    const double inf = std::numeric_limits<double>::infinity();
    box[0] = box[1] = inf;
    box[2] = box[3] = -inf;
    if (!m_def)
        return;
    if (column < 0)
        column = m_def->IndexOfGeom();
    if (column < 0 || column >= m_def->ColumnCount())
        return;
    if ((*m_def)[column].Type() != ColumnDef::Geometry)
        return;
    const Value& value = Fetch(column);
    if (value.BlobLen() != 0)
        FgfBoundingBox(value.AsBlob(), value.BlobLen(), box);
}

void Row::Invalidate() {
    // Called for every row a cursor moves to, most of whose values were never fetched: those
    // hold nothing to free.
    for (int i = 0; i < ValueCount(); ++i)
        if (m_values[i].m_type != Value::kUndefined)
            m_values[i].Invalidate();
}

} // namespace fdo
