#include "featuredb/DatabaseOgr.h"

#include "Diagnostics.h"
#include "NumberText.h"

#include "featuredb/DateTimeText.h"
#include "featuredb/TableOgr.h"
#include "featuredb/Utf8.h"

#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoDateTime.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace fdo {

namespace {

int GeomTypesOf(OGRwkbGeometryType type) {
    switch (wkbFlatten(type)) {
    case wkbUnknown:
        return 0;
    case wkbPoint:
    case wkbMultiPoint:
        return ColumnDef::Point;
    case wkbLineString:
    case wkbMultiLineString:
        return ColumnDef::Curve;
    case wkbPolygon:
    case wkbMultiPolygon:
        return ColumnDef::Surface;
    default:
        return ColumnDef::Point | ColumnDef::Curve | ColumnDef::Surface | ColumnDef::Solid;
    }
}

// A quoted default ('text', with quotes doubled) without its quotes; other
// defaults (numbers, CURRENT_TIMESTAMP) as they are.
std::string Unquote(const char* text) {
    std::string s = text;
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'')
        return s;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\'' && i + 2 < s.size() && s[i + 1] == '\'')
            ++i;
    }
    return out;
}

void MapField(const OGRFieldDefn& field, ColumnDef::DataType& type, Value& defaultValue) {
    const char* def = field.GetDefault();
    const bool literal = def && !field.IsDefaultDriverSpecific();
    defaultValue.Reset();
    switch (field.GetType()) {
    case OFTInteger:
        type = ColumnDef::Int32;
        if (literal)
            defaultValue.Reset(static_cast<std::int64_t>(std::strtoll(def, nullptr, 10)));
        break;
    case OFTInteger64:
        type = ColumnDef::Int64;
        if (literal)
            defaultValue.Reset(static_cast<std::int64_t>(std::strtoll(def, nullptr, 10)));
        break;
    case OFTReal:
        type = ColumnDef::Double;
        if (literal)
            defaultValue.Reset(detail::ParseLeadingReal(FromUtf8(def).c_str()));
        break;
    case OFTString:
    case OFTWideString:
        type = ColumnDef::String;
        if (literal && def[0] == '\'')
            defaultValue.Reset(FromUtf8(Unquote(def).c_str()).c_str(), true);
        break;
    case OFTBinary:
        type = ColumnDef::BLOB;
        break;
    case OFTDate:
    case OFTTime:
    case OFTDateTime:
        type = ColumnDef::DateTime;
        if (literal && def[0] == '\'') {
            // OGR writes date defaults as 'YYYY/MM/DD HH:MM:SS'.
            std::string text = Unquote(def);
            for (char& c : text)
                if (c == '/')
                    c = '-';
            FdoDateTime dt;
            wchar_t out[64];
            if (TextToDateTime(FromUtf8(text.c_str()).c_str(), dt) && DateTimeToText(dt, out))
                defaultValue.Reset(out, true);
        }
        break;
    default:
        type = ColumnDef::Unset;
        break;
    }
}

void CPL_STDCALL CollectGdalMessage(CPLErr level, CPLErrorNum, const char* message) {
    auto* messages = static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData());
    if (messages && message && level >= CE_Warning)
        messages->emplace_back(message);
}

} // namespace

void DatabaseOgr::RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

DatabaseOgr::~DatabaseOgr() {
    Disconnect();
}

bool DatabaseOgr::Connect(const wchar_t* connection, const wchar_t*, const wchar_t*, bool readOnly,
                          bool loadSchema) {
    Disconnect();
    RegisterDrivers();
    const std::wstring source = connection ? connection : L"";
    // Opened for reading even when writes are allowed: some drivers change a source opened
    // for update although nothing is written (a GeoPackage gets its feature counts, for
    // one). The first write opens it again for update.
    GDALDataset* dataSource = Open(source, false);
    if (!dataSource) {
        ReportOpenFailure(source, readOnly);
        return false;
    }
    m_dataSource = dataSource;
    m_canWrite = !readOnly;
    m_writing = false;
    GDALDriver* driver = dataSource->GetDriver();
    m_providerName = driver ? FromUtf8(driver->GetDescription()) : L"";
    m_connectionString = source;
    if (loadSchema)
        BuildSchema();
    return true;
}

GDALDataset* DatabaseOgr::Open(const std::wstring& source, bool update) {
    const unsigned flags = GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
    // GDAL's messages may repeat the source, password and all: they are collected here and
    // printed with the source's secrets hidden, never by GDAL's own handler.
    std::vector<std::string> messages;
    CPLPushErrorHandlerEx(CollectGdalMessage, &messages);
    GDALDataset* dataset = GDALDataset::FromHandle(
        GDALOpenEx(ToUtf8(source.c_str()).c_str(), flags, nullptr, nullptr, nullptr));
    CPLPopErrorHandler();
    for (const std::string& m : messages)
        detail::ReportError(
            (L"GDAL: " + FdoConnectionString::Scrub(FromUtf8(m.c_str()).c_str(), source.c_str()))
                .c_str());
    return dataset;
}

void DatabaseOgr::ReportOpenFailure(const std::wstring& source, bool readOnly) {
    // Connection strings and GDAL data-source names may carry a password ("Password=",
    // "ODBC:user/password@dsn", "https://user:password@host"): only plain paths are named.
    bool plainPath = source.find_first_of(L"=@") == std::wstring::npos;
    size_t prefix = 0;
    while (prefix < source.size() &&
           (std::iswalnum(static_cast<wint_t>(source[prefix])) || source[prefix] == L'_'))
        ++prefix;
    if (prefix > 1 && prefix < source.size() && source[prefix] == L':')
        plainPath = false; // "PG:", "ODBC:", "https:", ...
    detail::ReportError((std::wstring(L"OGR cannot open ") +
                         (plainPath ? L"\"" + source + L"\"" : L"the data source") +
                         (readOnly ? L" read-only" : L" for update"))
                            .c_str());
}

bool DatabaseOgr::MakeWritable() {
    if (m_writing)
        return true;
    if (!m_canWrite || !m_dataSource)
        return false;
    GDALDataset* update = Open(m_connectionString, true);
    if (!update) {
        ReportOpenFailure(m_connectionString, false);
        m_canWrite = false;
        return false;
    }
    // Layers are found again by name. A server's list may have changed in between: a table
    // someone else dropped stays on the source opened for reading (where its writes fail)
    // and never stops writes to the others.
    bool leftBehind = false;
    for (Table* table : m_tables) {
        auto* ogr = static_cast<TableOgr*>(table);
        if (OGRLayer* layer = update->GetLayerByName(ogr->Layer()->GetName()))
            ogr->Rebind(layer);
        else
            leftBehind = true;
    }
    if (leftBehind)
        m_readSource = m_dataSource;
    else
        GDALClose(GDALDataset::ToHandle(m_dataSource));
    m_dataSource = update;
    m_writing = true;
    return true;
}

void DatabaseOgr::BuildSchema() {
    const int count = m_dataSource->GetLayerCount();
    TableDef* tables = new TableDef[static_cast<size_t>(count > 0 ? count : 0)];
    std::vector<OGRLayer*> layers;
    for (int i = 0; i < count; ++i) {
        OGRLayer* layer = m_dataSource->GetLayer(i);
        layers.push_back(layer);
        OGRFeatureDefn* defn = layer->GetLayerDefn();
        const std::wstring name = FromUtf8(defn->GetName());

        std::vector<ColumnDef> columns(2);
        const char* fid = layer->GetFIDColumn();
        columns[0].Initialize(fid && *fid ? FromUtf8(fid).c_str() : L"OGR_FID", ColumnDef::Int64, 0,
                              Value(), nullptr);

        CoordSys coordSys;
        const CoordSys* srs = nullptr;
        if (const OGRSpatialReference* ref = layer->GetSpatialRef()) {
            char* wkt = nullptr;
            if (ref->exportToWkt(&wkt) == OGRERR_NONE && wkt) {
                coordSys = CoordSys((name + L"_srs").c_str(), nullptr, FromUtf8(wkt).c_str());
                srs = &coordSys;
            }
            CPLFree(wkt);
        }
        const char* geom = layer->GetGeometryColumn();
        columns[1].Initialize(geom && *geom ? FromUtf8(geom).c_str() : L"OGR_GEOMETRY",
                              ColumnDef::Geometry, GeomTypesOf(layer->GetGeomType()), Value(), srs);

        for (int f = 0; f < defn->GetFieldCount(); ++f) {
            const OGRFieldDefn* field = defn->GetFieldDefn(f);
            ColumnDef::DataType type = ColumnDef::Unset;
            Value defaultValue;
            MapField(*field, type, defaultValue);
            ColumnDef column;
            column.Initialize(FromUtf8(field->GetNameRef()).c_str(), type, 0, defaultValue,
                              nullptr);
            columns.push_back(column);
        }
        tables[i].Initialize(nullptr, name.c_str(), columns.data(),
                             static_cast<int>(columns.size()), 0, 1, 0);
    }
    GDALDriver* driver = m_dataSource->GetDriver();
    m_def = new DatabaseDef();
    m_def->Initialize(L"OGRDefaultSchema", tables, count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        auto* table = new TableOgr(&(*m_def)[i], layers[static_cast<size_t>(i)],
                                   driver ? driver->GetDescription() : nullptr);
        table->m_makeWritable = [this] { return MakeWritable(); };
        m_tables.push_back(table);
    }
}

void DatabaseOgr::Disconnect() {
    ClearSchema();
    for (GDALDataset** source : {&m_dataSource, &m_readSource}) {
        if (*source) {
            GDALClose(GDALDataset::ToHandle(*source));
            *source = nullptr;
        }
    }
}

bool DatabaseOgr::SetSchema(const DatabaseDef&) {
    std::fprintf(stderr, "featuredb error: %s\n", "Ogr::SetSchema not implemented\n");
    return false;
}

Table* DatabaseOgr::DuplicateTable(Table*) {
    return nullptr;
}

void DatabaseOgr::DestroyTable(Table*) {}

} // namespace fdo
