#pragma once
// The rows a command takes value by value, by the position of their property (FdoIDirectInsert,
// FdoIDirectUpdate): the properties named once and mapped to the columns of the current class,
// each row's values set one by one, a geometry marked as such, and everything unset again
// once the row is written.
#include "SqliteConnection.h"
#include "SqliteWriteValue.h"

#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider {

class DirectRow {
public:
    // The properties of the coming rows, their values gone; Map gives them their columns.
    void Name(FdoString* const* names, FdoInt32 count);
    // The columns of the named properties in `info`, the current class (throws for a name it
    // lacks); the values set for the coming row stay.
    void Map(const std::shared_ptr<const ClassInfo>& info);
    // The class the positions were last mapped to.
    const std::shared_ptr<const ClassInfo>& MappedClass() const { return m_info; }
    // The class of the rows `connection` finds for `name`, looked up again only for another
    // class name or after the classes were forgotten: every row of a batch names the same
    // class.
    const std::shared_ptr<const ClassInfo>& RowClass(Connection& connection, FdoIdentifier* name);

    // The value at `position`, set for the coming row and no longer a geometry: a value of any
    // other kind set after a geometry replaces it. Throws for a position that was not named.
    WriteValue& At(FdoInt32 position);
    // An FGF geometry at `position`.
    void SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size);

    // The values by position, each with the column it goes to.
    std::vector<std::pair<int, WriteValue>>& Values() { return m_values; }
    bool IsSet(size_t position) const { return m_set[position]; }
    // The checks of the value at `position` against the column of `info` it goes to, its
    // envelope and its stored form.
    void Finish(const ClassInfo& info, size_t position);
    // Every position null and unset again, for the next row.
    void Clear();

private:
    std::vector<std::wstring> m_names;
    std::vector<std::pair<int, WriteValue>> m_values;
    std::vector<bool> m_set;
    std::vector<bool> m_geometry;
    std::shared_ptr<const ClassInfo> m_info;
    std::shared_ptr<const ClassInfo> m_rowClass;
    FdoIdentifier* m_rowClassName = nullptr; // compared only, never used
    std::wstring m_rowClassText;
    std::uint64_t m_rowGeneration = 0;
};

// The setters of a command taking rows by position, the same for inserts and updates.
template <class Interface> class DirectRowSetters : public Interface {
public:
    void SetNull(FdoInt32 position) override { m_row.At(position).bind.kind = Cell::Null; }
    void SetInteger(FdoInt32 position, FdoInt64 value) override {
        SetCellInteger(m_row.At(position).bind, value);
    }
    void SetDouble(FdoInt32 position, double value) override {
        SetCellDouble(m_row.At(position).bind, value);
    }
    void SetString(FdoInt32 position, FdoString* value) override {
        SetCellString(m_row.At(position).bind, value);
    }
    void SetDateTime(FdoInt32 position, const FdoDateTime& value) override {
        SetCellDateTime(m_row.At(position).bind, value);
    }
    void SetLob(FdoInt32 position, const FdoByte* data, FdoInt32 size, bool text) override {
        SetCellLob(m_row.At(position).bind, data, size, text);
    }
    void SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size) override {
        m_row.SetGeometry(position, fgf, size);
    }

protected:
    ~DirectRowSetters() override = default;

    DirectRow m_row;
};

} // namespace sqlite_provider
