/*
 * Translates between OGR layers and features and the classes, rows and cells the provider works
 * with. ReadCatalog describes each layer as a ClassInfo, whose column order is the order of cells
 * in a row; ReadRow fills a row in that order and WriteCell puts a single cell back into a
 * feature. MakeClassDefinition turns the same description into an FDO class, and FindClass looks
 * one up for a command. Geometry crosses as WKB on the OGR side and as FGF bytes in the cell.
 */
#include "OgrSchema.h"

#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <cmath>

namespace ogr_provider {

// Names are compared exactly, case included, and the first match wins; -1 means there is none.
// ReadCatalog relies on this to notice a name already in use.
int ClassInfo::Find(const std::wstring& n) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == n)
            return static_cast<int>(i);
    return -1;
}

namespace {

FdoInt32 GeometricTypes(OGRwkbGeometryType t) {
    // Flattening strips the Z and M variants, so a 3D point type meets the same case as a plain
    // one; the Z part is kept separately in hasZ.
    switch (wkbFlatten(t)) {
    case wkbPoint:
    case wkbMultiPoint:
        return FdoGeometricType_Point;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        return FdoGeometricType_Curve;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
        return FdoGeometricType_Surface;
    default:
        // Unknown and mixed types, such as a geometry collection, may hold anything, so all three
        // kinds are allowed.
        return FdoGeometricType_Point | FdoGeometricType_Curve | FdoGeometricType_Surface;
    }
}

// The spatial context of a layer's SRS, added to the list on first sight.
std::wstring ContextOf(OGRSpatialReferenceH srs, std::vector<SpatialContextInfo>& contexts) {
    // Two layers share a context when both the WKT and the coordinate system code agree, whatever
    // the names are. Layers without an SRS leave both empty and so end up in one shared context.
    SpatialContextInfo sc;
    if (srs) {
        char* wkt = nullptr;
        if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt)
            sc.wkt = FromUtf8(wkt);
        // The WKT buffer belongs to the caller of OSRExportToWkt, and is freed here whether or not
        // the export succeeded.
        CPLFree(wkt);
        const char* name = OSRGetName(srs);
        sc.name = name && *name ? FromUtf8(name) : L"Default";
        const char* auth = OSRGetAuthorityName(srs, nullptr);
        const char* code = OSRGetAuthorityCode(srs, nullptr);
        // An SRS with an authority is known by authority and code, as in EPSG:4326; others fall
        // back to their name.
        sc.coordSys = auth && code ? FromUtf8(auth) + L":" + FromUtf8(code) : sc.name;
    } else {
        sc.name = L"Default";
    }
    sc.description = sc.name;
    for (const SpatialContextInfo& c : contexts)
        if (c.wkt == sc.wkt && c.coordSys == sc.coordSys)
            return c.name;
    std::wstring base = sc.name;
    // A different SRS under a name already used gets a number, because geometry columns refer to
    // contexts by name alone. If "Local" and "Local_2" are taken, the first round tries "Local",
    // the second "Local_2", and the third settles on "Local_3". The description keeps the name
    // without the number.
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const SpatialContextInfo& c : contexts)
            taken = taken || c.name == sc.name;
        if (!taken)
            break;
        sc.name = base + L"_" + std::to_wstring(n);
    }
    contexts.push_back(sc);
    return sc.name;
}

// The point of a row's ordinate fields; null when one of them is null or
// not a finite number, since no point can stand for such a row.
Cell PointFromOrdinates(const ColumnInfo& c, OGRFeatureH f) {
    Cell cell;
    double ordinates[3] = {0, 0, 0};
    const int count = c.hasZ ? 3 : 2;
    for (int k = 0; k < count; ++k) {
        if (!OGR_F_IsFieldSetAndNotNull(f, c.ordinateFields[k]))
            return cell;
        ordinates[k] = OGR_F_GetFieldAsDouble(f, c.ordinateFields[k]);
        if (!std::isfinite(ordinates[k]))
            return cell;
    }
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    FdoPtr<FdoIPoint> point =
        factory->CreatePoint(c.hasZ ? FdoDimensionality_Z : FdoDimensionality_XY, ordinates);
    FdoPtr<FdoByteArray> fgf = factory->GetFgf(point);
    cell.kind = Cell::Blob;
    cell.bytes.assign(reinterpret_cast<const char*>(fgf->GetData()),
                      static_cast<size_t>(fgf->GetCount()));
    return cell;
}

} // namespace

Catalog ReadCatalog(GDALDatasetH ds, const wchar_t* fidName, FdoDataType fidType,
                    bool namedGeometryOnly) {
    // The contexts gather here across all layers, so that layers with the same SRS refer to the
    // same entry.
    Catalog cat;
    int layers = GDALDatasetGetLayerCount(ds);
    for (int l = 0; l < layers; ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(ds, l);
        if (!layer)
            continue;
        auto info = std::make_shared<ClassInfo>();
        info->layerName = OGR_L_GetName(layer);
        info->name = FromUtf8(info->layerName.c_str());
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        ColumnInfo id;
        const char* fid = OGR_L_GetFIDColumn(layer);
        // When the driver names no FID column, the class still shows an identity under the name
        // passed in, while fidColumn stays empty to record that the source has no such column.
        id.name = fid && *fid ? FromUtf8(fid) : fidName;
        info->fidColumn = fid ? fid : "";
        id.identity = true;
        id.type = fidType;
        id.nullable = false;
        // The identity goes in first, so it is always column 0 and later fields are checked
        // against its name.
        info->columns.push_back(id);
        info->identity = 0;
        for (int f = 0; f < OGR_FD_GetFieldCount(defn); ++f) {
            OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, f);
            ColumnInfo c;
            c.name = FromUtf8(OGR_Fld_GetNameRef(fd));
            // This is OGR's field index, which differs from the position in columns. Normally
            // field 0 is column 1, after the identity; when field 0 is hidden by the identity's
            // name, field 1 becomes column 1. Calls on a feature need this index, cells need the
            // column position.
            c.field = f;
            c.nullable = OGR_Fld_IsNullable(fd) != 0;
            OGRFieldSubType sub = OGR_Fld_GetSubType(fd);
            switch (OGR_Fld_GetType(fd)) {
            case OFTInteger:
                c.type = sub == OFSTBoolean ? FdoDataType_Boolean
                         : sub == OFSTInt16 ? FdoDataType_Int16
                                            : FdoDataType_Int32;
                break;
            case OFTInteger64:
                c.type = FdoDataType_Int64;
                break;
            case OFTReal:
                c.type = sub == OFSTFloat32 ? FdoDataType_Single : FdoDataType_Double;
                break;
            case OFTDate:
            case OFTTime:
            case OFTDateTime:
                c.type = FdoDataType_DateTime;
                break;
            case OFTBinary:
                c.type = FdoDataType_BLOB;
                break;
            default:
                // Types without a counterpart here, lists among them, are offered as the text OGR
                // makes of them. A width of 0 is OGR's way of saying that no limit is set.
                c.type = FdoDataType_String;
                c.length = OGR_Fld_GetWidth(fd);
            }
            // The same test drops a second field with the name of an earlier one, so names of
            // attribute columns stay unique within the class.
            if (info->Find(c.name) >= 0)
                continue; // a field named like the identity stays hidden behind it
            info->columns.push_back(c);
        }
        for (int g = 0; g < OGR_FD_GetGeomFieldCount(defn); ++g) {
            OGRGeomFieldDefnH gd = OGR_FD_GetGeomFieldDefn(defn, g);
            ColumnInfo c;
            const char* n = OGR_GFld_GetNameRef(gd);
            if (namedGeometryOnly && (!n || !*n))
                continue;
            c.name = n && *n ? FromUtf8(n) : L"Geometry";
            // A geometry is renamed rather than hidden when its name is taken: geometry field 1
            // called "shape" beside an attribute "shape" becomes "shape_1".
            if (info->Find(c.name) >= 0)
                c.name += L"_" + std::to_wstring(g);
            c.geometry = true;
            c.field = g;
            OGRwkbGeometryType t = OGR_GFld_GetType(gd);
            c.geometryTypes = GeometricTypes(t);
            c.hasZ = wkbHasZ(t) != 0;
            c.spatialContext = ContextOf(OGR_GFld_GetSpatialRef(gd), cat.contexts);
            // The first geometry kept becomes the main one of the class. Its position is the size
            // of the list before it is added, so this must come before the push_back.
            if (info->geometry < 0)
                info->geometry = static_cast<int>(info->columns.size());
            info->columns.push_back(c);
        }
        cat.classes.push_back(info);
    }
    return cat;
}

// Without a pick, all columns are described. The caller receives a reference to the definition and
// has to release it.
FdoClassDefinition* MakeClassDefinition(const ClassInfo& info, const std::vector<int>* picked) {
    std::vector<int> all;
    if (!picked) {
        for (size_t i = 0; i < info.columns.size(); ++i)
            all.push_back(static_cast<int>(i));
        picked = &all;
    }
    // Only a pick that includes the main geometry makes a feature class. Other geometry columns
    // are still added as properties, but of a plain class if the main one was left out.
    bool feature = false;
    for (int i : *picked)
        feature = feature || i == info.geometry;
    FdoPtr<FdoClassDefinition> def;
    if (feature)
        def = FdoFeatureClass::Create(info.name.c_str(), L"");
    else
        def = FdoClass::Create(info.name.c_str(), L"");
    FdoPtr<FdoPropertyDefinitionCollection> props = def->GetProperties();
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = def->GetIdentityProperties();
    for (int i : *picked) {
        const ColumnInfo& c = info.columns[static_cast<size_t>(i)];
        if (c.geometry) {
            FdoPtr<FdoGeometricPropertyDefinition> g =
                FdoGeometricPropertyDefinition::Create(c.name.c_str(), L"", false, c.hasZ, false);
            g->SetGeometryTypes(c.geometryTypes);
            g->SetSpatialContextAssociation(c.spatialContext.c_str());
            props->Add(g);
            // The cast holds because a picked main geometry is exactly what made the definition a
            // feature class above.
            if (i == info.geometry)
                static_cast<FdoFeatureClass*>(def.Get())->SetGeometryProperty(g);
            continue;
        }
        FdoPtr<FdoDataPropertyDefinition> d =
            FdoDataPropertyDefinition::Create(c.name.c_str(), L"");
        d->SetDataType(c.type);
        d->SetLength(c.length);
        d->SetNullable(c.nullable);
        if (c.identity) {
            d->SetIsAutoGenerated(true);
            d->SetReadOnly(true);
        }
        props->Add(d);
        // The identity has to be in both collections: as a property of the class and as the key
        // that marks it.
        if (c.identity)
            ids->Add(d);
    }
    return def.Detach();
}

std::shared_ptr<const ClassInfo> FindClass(const Catalog& catalog, FdoIdentifier* id) {
    if (!id)
        ThrowCommand(L"The command names no feature class.");
    std::wstring text = id->GetText();
    std::wstring schema = id->GetSchemaName();
    // The schema and the one separator after it are cut off: "S:Roads" with schema "S" becomes
    // "Roads".
    if (!schema.empty() && text.size() > schema.size())
        text = text.substr(schema.size() + 1);
    // The whole rest of the text is tried on every class before the last part alone. FDO splits
    // identifiers at dots, so a layer called "a.b" is found here as "a.b", while GetName would
    // give only "b".
    for (const auto& c : catalog.classes)
        if (c->name == text)
            return c;
    for (const auto& c : catalog.classes)
        if (c->name == id->GetName())
            return c;
    ThrowCommand(L"The feature class '" + std::wstring(id->GetText()) + L"' does not exist.");
}

Row ReadRow(const ClassInfo& info, OGRFeatureH f, const std::vector<bool>* wanted) {
    Row row;
    ReadRow(info, f, wanted, row);
    return row;
}

// Fills a row that may have been used before. The row keeps one cell per column even when `wanted`
// leaves some out; those cells are null, so column positions hold for any selection. `wanted`,
// when given, must have an entry for each column.
void ReadRow(const ClassInfo& info, OGRFeatureH f, const std::vector<bool>* wanted, Row& row) {
    row.resize(info.columns.size());
    // Fetched at the first geometry that needs it and then kept for the rest of the row, so rows
    // without geometry never ask for it.
    FdoPtr<FdoFgfGeometryFactory> factory;
    for (size_t i = 0; i < info.columns.size(); ++i) {
        Cell& cell = row[i];
        // As a new cell, but text and bytes keep their room for the value read next.
        cell.kind = Cell::Null;
        cell.i = 0;
        cell.d = 0;
        cell.bytes.clear();
        cell.dt = FdoDateTime();
        if (wanted && !(*wanted)[i])
            continue;
        const ColumnInfo& c = info.columns[i];
        if (c.identity) {
            GIntBig fid = OGR_F_GetFID(f);
            // A feature without an id yet leaves the cell null instead of passing on OGR's marker
            // value.
            if (fid != OGRNullFID) {
                cell.kind = Cell::Int;
                cell.i = fid;
            }
            continue;
        }
        if (c.FromOrdinates()) {
            cell = PointFromOrdinates(c, f);
            continue;
        }
        if (c.geometry) {
            OGRGeometryH g = OGR_F_GetGeomFieldRef(f, c.field);
            // A missing and an empty geometry both read as null.
            if (!g || OGR_G_IsEmpty(g))
                continue;
            std::vector<unsigned char> wkb(static_cast<size_t>(OGR_G_WkbSize(g)));
            if (wkb.empty() || OGR_G_ExportToIsoWkb(g, wkbNDR, wkb.data()) != OGRERR_NONE)
                continue;
            if (!factory)
                factory = FdoFgfGeometryFactory::GetInstance();
            // FDO's factory throws on WKB it cannot take, which ends the whole read, whereas a
            // failed export above only leaves the cell null.
            FdoPtr<FdoIGeometry> geom =
                factory->CreateGeometryFromWkb(wkb.data(), static_cast<FdoInt32>(wkb.size()));
            FdoPtr<FdoByteArray> fgf = factory->GetFgf(geom);
            cell.kind = Cell::Blob;
            cell.bytes.assign(reinterpret_cast<const char*>(fgf->GetData()),
                              static_cast<size_t>(fgf->GetCount()));
            continue;
        }
        // Unset and null fields are different states in OGR, but both come out as a null cell.
        if (!OGR_F_IsFieldSetAndNotNull(f, c.field))
            continue;
        switch (c.type) {
        case FdoDataType_Boolean:
        case FdoDataType_Int16:
        case FdoDataType_Int32:
        case FdoDataType_Int64:
            cell.kind = Cell::Int;
            cell.i = OGR_F_GetFieldAsInteger64(f, c.field);
            break;
        case FdoDataType_Single:
        case FdoDataType_Double:
            cell.kind = Cell::Real;
            cell.d = OGR_F_GetFieldAsDouble(f, c.field);
            break;
        case FdoDataType_DateTime: {
            int y, m, d, h, mi, tz;
            float s;
            // The kind is set only after this call succeeds, so a value OGR cannot read as a date
            // stays null. The time zone it returns is not kept.
            if (!OGR_F_GetFieldAsDateTimeEx(f, c.field, &y, &m, &d, &h, &mi, &s, &tz))
                break;
            OGRFieldType t = OGR_Fld_GetType(OGR_F_GetFieldDefnRef(f, c.field));
            cell.kind = Cell::Date;
            // The field's own type decides which parts are filled in, since the column type is
            // DateTime for all three: a date field carries no time, and a time field no date.
            if (t == OFTDate)
                cell.dt = FdoDateTime(static_cast<FdoInt16>(y), static_cast<FdoInt8>(m),
                                      static_cast<FdoInt8>(d));
            else if (t == OFTTime)
                cell.dt = FdoDateTime(static_cast<FdoInt8>(h), static_cast<FdoInt8>(mi), s);
            else
                cell.dt = FdoDateTime(static_cast<FdoInt16>(y), static_cast<FdoInt8>(m),
                                      static_cast<FdoInt8>(d), static_cast<FdoInt8>(h),
                                      static_cast<FdoInt8>(mi), s);
            break;
        }
        case FdoDataType_BLOB: {
            int n = 0;
            GByte* p = OGR_F_GetFieldAsBinary(f, c.field, &n);
            // A binary value that is set but has no bytes is an empty Blob, not a null.
            cell.kind = Cell::Blob;
            if (p && n > 0)
                cell.bytes.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            break;
        }
        default: {
            const char* text = OGR_F_GetFieldAsString(f, c.field);
            cell.kind = Cell::Text;
            // OGR owns the returned text and may reuse its buffer on the next call, so it is
            // copied into the cell straight away.
            cell.bytes = text ? text : "";
        }
        }
    }
}

// The reverse of ReadRow for one column. In the switch below, returning means the value was
// stored, and breaking out means the column cannot hold it, which ends in the exception at the
// bottom.
void WriteCell(const ClassInfo& info, int column, const Cell& cell, OGRFeatureH f) {
    const ColumnInfo& c = info.columns[static_cast<size_t>(column)];
    if (c.identity) {
        // A null identity leaves the feature's id as it is, so a new feature can still be given
        // one by the driver.
        if (cell.kind == Cell::Int)
            OGR_F_SetFID(f, cell.i);
        else if (cell.kind != Cell::Null)
            ThrowCommand(L"The identity '" + c.name + L"' takes an integer.");
        return;
    }
    if (c.FromOrdinates())
        ThrowCommand(L"The geometry '" + c.name +
                     L"' is made from ordinate columns and cannot be written.");
    if (c.geometry) {
        if (cell.kind == Cell::Null) {
            OGR_F_SetGeomField(f, c.field, nullptr);
            return;
        }
        if (cell.kind != Cell::Blob)
            ThrowCommand(L"Property '" + c.name + L"' takes geometry only.");
        FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
        FdoPtr<FdoIGeometry> geom =
            factory->CreateGeometryFromFgf(reinterpret_cast<const FdoByte*>(cell.bytes.data()),
                                           static_cast<FdoInt32>(cell.bytes.size()));
        FdoPtr<FdoByteArray> wkb = factory->GetWkb(geom);
        OGRGeometryH g = nullptr;
        if (OGR_G_CreateFromWkb(wkb->GetData(), nullptr, &g, wkb->GetCount()) != OGRERR_NONE || !g)
            ThrowCommand(L"The geometry of property '" + c.name + L"' cannot be written.");
        // The feature takes ownership of the geometry here, so it must not be destroyed
        // afterwards.
        OGR_F_SetGeomFieldDirectly(f, c.field, g);
        return;
    }
    switch (cell.kind) {
    case Cell::Null:
        // Stores an explicit null, which OGR tells apart from a field that was never set.
        OGR_F_SetFieldNull(f, c.field);
        return;
    case Cell::Int:
        // Whole numbers go into boolean, integer and real columns; they are not turned into text,
        // dates or bytes.
        if (c.type == FdoDataType_String || c.type == FdoDataType_BLOB ||
            c.type == FdoDataType_DateTime)
            break;
        OGR_F_SetFieldInteger64(f, c.field, cell.i);
        return;
    case Cell::Real:
        if (c.type == FdoDataType_String || c.type == FdoDataType_BLOB ||
            c.type == FdoDataType_DateTime)
            break;
        // A real value enters an integer column only if nothing is lost: 3.0 is stored as 3, while
        // 3.5 is refused rather than rounded.
        if (c.type == FdoDataType_Double || c.type == FdoDataType_Single)
            OGR_F_SetFieldDouble(f, c.field, cell.d);
        else if (std::nearbyint(cell.d) == cell.d)
            OGR_F_SetFieldInteger64(f, c.field, static_cast<GIntBig>(cell.d));
        else
            break;
        return;
    case Cell::Date:
        if (c.type != FdoDataType_DateTime)
            break;
        // FDO marks missing parts of a date with -1, and these are written as 0: a date without a
        // time gets hour 0 and minute 0. The final 0 tells OGR that the time zone is unknown.
        OGR_F_SetFieldDateTimeEx(
            f, c.field, cell.dt.year < 0 ? 0 : cell.dt.year, cell.dt.month < 0 ? 0 : cell.dt.month,
            cell.dt.day < 0 ? 0 : cell.dt.day, cell.dt.hour < 0 ? 0 : cell.dt.hour,
            cell.dt.minute < 0 ? 0 : cell.dt.minute, cell.dt.seconds, 0);
        return;
    case Cell::Text:
        if (c.type == FdoDataType_String) {
            OGR_F_SetFieldString(f, c.field, cell.bytes.c_str());
            return;
        }
        // Character large objects are text too: a binary field keeps their bytes.
        [[fallthrough]];
    case Cell::Blob:
        if (c.type != FdoDataType_BLOB)
            break;
        OGR_F_SetFieldBinary(f, c.field, static_cast<int>(cell.bytes.size()), cell.bytes.data());
        return;
    }
    ThrowCommand(L"Property '" + c.name + L"' cannot take the value given.");
}

} // namespace ogr_provider
