#pragma once

#include "featuredb/FeatureDbExport.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"

#include <cstdint>

namespace fdo {

class Table;

// One record laid out by a table definition. A row bound to a table fills an
// undefined value from the table's current position when it is first read.
class FEATUREDB_EXPORT Row {
public:
    explicit Row(const TableDef* def);
    explicit Row(const Table* table);
    Row(const Row& other);
    Row& operator=(const Row& other);
    ~Row();

    // Deep copy: borrowed texts and blobs become owned.
    void CopyFrom(const Row& other);

    const TableDef* Def() const { return m_def; }
    Value* ValPtr() { return m_values; }
    const Value* ValPtr() const { return m_values; }

    Value& operator[](int column);
    const Value& operator[](int column) const;
    const Value& Get(int column) const;
    // A name that is not a column gives an undefined value (and a diagnostic).
    Value& operator[](const wchar_t* name);
    const Value& operator[](const wchar_t* name) const;

    std::int64_t ID() const;
    const unsigned char* Geom() const;
    int GeomLen() const;
    // Box of a geometry column (-1: the definition's geometry column) as
    // minimum x, minimum y, maximum x, maximum y; infinite and empty when the
    // column is no geometry or holds no bytes.
    void GeomBBOX(double* box, int column = -1) const;

    // Every value undefined; a bound row then refetches on access.
    void Invalidate();

private:
    Value& Fetch(int column) const;
    Value& Missing(const wchar_t* name) const;
    int ValueCount() const { return m_def ? m_def->ColumnCount() : 0; }

    Value* m_values = nullptr;
    const TableDef* m_def = nullptr;
    const Table* m_table = nullptr;
    mutable Value m_missing;
};

} // namespace fdo
