#include "SqliteWriteValue.h"

#include "Fdo/FdoSpatialUtility.h"

namespace sqlite_provider {

// The checks of a value bound to `col`, and a geometry's envelope and stored form;
// `geometryValue`: the value came as a geometry (`fgf` its bytes, when the caller has them).
void FinishWriteValue(const ColumnInfo& col, WriteValue& w, bool geometryValue, FdoByteArray* fgf) {
    if (geometryValue) {
        if (!col.geometry)
            ThrowCommand(L"Property '" + col.name + L"' takes no geometry.");
    } else if (col.geometry && w.bind.kind != Cell::Null && w.bind.kind != Cell::Blob) {
        ThrowCommand(L"Property '" + col.name + L"' takes geometry only.");
    }
    if (col.geometry && w.bind.kind == Cell::Blob) {
        if (col.format != GeometryFormat::Fgf && col.format != GeometryFormat::Wkb)
            ThrowCommand(L"Property '" + col.name + L"' keeps its geometry as " +
                         FormatText(col.format) +
                         L", which this provider reads but does not write.");
        // Measured where the bytes are: a copy per row would cost an import an allocation each.
        w.hasBox =
            fgf ? FdoSpatialUtility::GetExtents(fgf, w.minx, w.miny, w.maxx, w.maxy)
                : FdoSpatialUtility::GetExtents(
                      reinterpret_cast<const FdoByte*>(w.bind.bytes.data()),
                      static_cast<FdoInt32>(w.bind.bytes.size()), w.minx, w.miny, w.maxx, w.maxy);
        // Stored as the column declares it, for the other programs that read the file.
        if (col.format != GeometryFormat::Fgf)
            w.bind.bytes = FgfToStored(col.format, w.bind.bytes);
    }
}

WriteValue ToWriteValue(const ColumnInfo& col, FdoValueExpression* value) {
    WriteValue w;
    if (!value)
        return w;
    if (value->GetExpressionType() == FdoExpressionItemType_GeometryValue) {
        if (!col.geometry)
            ThrowCommand(L"Property '" + col.name + L"' takes no geometry.");
        FdoPtr<FdoByteArray> fgf = static_cast<FdoGeometryValue*>(value)->GetGeometry();
        if (!fgf)
            return w;
        w.bind.kind = Cell::Blob;
        w.bind.bytes.assign(reinterpret_cast<const char*>(fgf->GetData()),
                            static_cast<size_t>(fgf->GetCount()));
        FinishWriteValue(col, w, true, fgf);
        return w;
    }
    if (!DataValueToBind(value, w.bind))
        ThrowCommand(L"The value of property '" + col.name + L"' is no literal value.");
    FinishWriteValue(col, w, false);
    return w;
}

std::vector<std::pair<int, WriteValue>> CollectValues(const ClassInfo& info,
                                                      FdoPropertyValueCollection* values) {
    std::vector<std::pair<int, WriteValue>> out;
    out.reserve(static_cast<size_t>(values->GetCount()));
    size_t next = 0;
    for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
        FdoPtr<FdoPropertyValue> pv = values->GetItem(i);
        FdoPtr<FdoIdentifier> name = pv ? pv->GetName() : nullptr;
        if (!name)
            ThrowCommand(L"A property value has no name.");
        // Values usually come in column order: the next column is tried first.
        int col = next < info.columns.size() && info.columns[next].name == name->GetText()
                      ? static_cast<int>(next)
                      : ColumnOf(info, name);
        next = static_cast<size_t>(col) + 1;
        FdoPtr<FdoValueExpression> v = pv->GetValue();
        WriteValue w = ToWriteValue(info.columns[static_cast<size_t>(col)], v);
        bool replaced = false;
        for (auto& e : out)
            if (e.first == col) {
                e.second = std::move(w);
                replaced = true;
                break;
            }
        if (!replaced)
            out.emplace_back(col, std::move(w));
    }
    return out;
}

void SetCellInteger(Cell& cell, FdoInt64 value) {
    cell.kind = Cell::Int;
    cell.i = value;
}

void SetCellDouble(Cell& cell, double value) {
    cell.kind = Cell::Real;
    cell.d = value;
}

void SetCellString(Cell& cell, FdoString* value) {
    if (!value) {
        cell.kind = Cell::Null;
        return;
    }
    cell.kind = Cell::Text;
    ToUtf8(value, cell.bytes);
}

void SetCellDateTime(Cell& cell, const FdoDateTime& value) {
    cell.kind = Cell::Text;
    cell.bytes = DateTimeToText(value);
}

void SetCellLob(Cell& cell, const FdoByte* data, FdoInt32 size, bool text) {
    cell.kind = text ? Cell::Text : Cell::Blob;
    cell.bytes.assign(reinterpret_cast<const char*>(data),
                      data && size > 0 ? static_cast<size_t>(size) : 0);
}

} // namespace sqlite_provider
