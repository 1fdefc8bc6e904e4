#include "SqliteSchema.h"

#include "SqliteSchemaPrivate.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace sqlite_provider {

using schema_detail::HasColumn;
using schema_detail::TableExists;
using schema_detail::Upper;

std::vector<SpatialContextInfo> LoadSpatialContexts(Db& db) {
    std::vector<SpatialContextInfo> out;
    if (!TableExists(db, "spatial_ref_sys"))
        return out;
    bool ours = HasColumn(db, "spatial_ref_sys", "sr_name");
    std::string sql = "SELECT srid, auth_name, auth_srid, srtext";
    sql += ours ? ", sr_name, sr_description, sr_coordsys, sr_extent, sr_xy_tolerance, "
                  "sr_z_tolerance, sr_extent_type"
                : "";
    sql += " FROM spatial_ref_sys";
    // Other programs' tables may list every system they know (SpatiaLite's lists thousands):
    // the contexts of such a file are the systems its geometry uses.
    if (!ours && TableExists(db, "geometry_columns"))
        sql += " WHERE srid IN (SELECT srid FROM geometry_columns)";
    sql += " ORDER BY srid";
    Stmt s(db.handle(), sql);
    while (s.Step()) {
        SpatialContextInfo sc;
        sc.srid = s.Int(0);
        sc.wkt = s.Text(3);
        std::wstring auth = s.IsNull(1) ? std::wstring() : s.Text(1);
        if (!auth.empty() && !s.IsNull(2))
            sc.coordSys = auth + L":" + std::to_wstring(s.Int(2));
        if (ours) {
            if (!s.IsNull(4))
                sc.name = s.Text(4);
            sc.description = s.Text(5);
            if (!s.IsNull(6))
                sc.coordSys = s.Text(6);
            if (!s.IsNull(7)) {
                const auto* b = static_cast<const FdoByte*>(sqlite3_column_blob(s.get(), 7));
                int n = sqlite3_column_bytes(s.get(), 7);
                sc.extent.assign(b, b + n);
                sc.hasExtent = n > 0;
            }
            sc.xyTolerance = s.Double(8);
            sc.zTolerance = s.Double(9);
            sc.extentType = s.Int(10) == 1 ? FdoSpatialContextExtentType_Dynamic
                                           : FdoSpatialContextExtentType_Static;
        }
        if (sc.name.empty())
            sc.name = sc.coordSys.empty() ? std::to_wstring(sc.srid) : sc.coordSys;
        out.push_back(sc);
    }
    return out;
}

void CreateSpatialContext(Db& db, const SpatialContextInfo& sc, bool updateExisting) {
    if (sc.name.empty())
        ThrowCommand(L"A spatial context needs a name.");
    if (db.ReadOnly())
        ThrowCommand(L"The file is read-only.");
    if (TableExists(db, "spatial_ref_sys") && !HasColumn(db, "spatial_ref_sys", "sr_name"))
        ThrowCommand(L"The file's spatial_ref_sys was made by another program: this provider adds "
                     L"spatial contexts only to files it made.");
    db.CommitImplicit();
    InTransaction(db, [&] {
        CreateMetadataTables(db, db.useMetadata);
        sqlite3_int64 existing = -1, maxSrid = 0;
        for (const SpatialContextInfo& old : LoadSpatialContexts(db)) {
            maxSrid = std::max(maxSrid, old.srid);
            if (old.name != sc.name)
                continue;
            if (old.coordSys == sc.coordSys && old.wkt == sc.wkt)
                return; // the same context again
            if (!updateExisting)
                ThrowCommand(L"The spatial context '" + sc.name + L"' already exists.");
            existing = old.srid;
        }
        // An EPSG code keeps its number as srid when that is free, as other tools expect.
        sqlite3_int64 epsg = 0;
        std::string code = Upper(ToUtf8(sc.coordSys));
        if (code.rfind("EPSG:", 0) == 0) {
            char* end = nullptr;
            long long v = std::strtoll(code.c_str() + 5, &end, 10);
            if (end && *end == 0 && v > 0)
                epsg = v;
        }
        sqlite3_int64 srid = existing;
        if (srid < 0) {
            srid = std::max<sqlite3_int64>(maxSrid + 1, 100000);
            if (epsg > 0) {
                Stmt taken(db.handle(), "SELECT 1 FROM spatial_ref_sys WHERE srid=?");
                taken.BindInt(1, epsg);
                if (!taken.Step())
                    srid = epsg;
            }
        }
        Stmt s(db.handle(), "INSERT OR REPLACE INTO spatial_ref_sys (srid, auth_name, auth_srid, "
                            "srtext, sr_name, sr_description, sr_coordsys, sr_extent, "
                            "sr_xy_tolerance, sr_z_tolerance, sr_extent_type) VALUES "
                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.BindInt(1, srid);
        if (epsg > 0) {
            s.BindText(2, std::string("EPSG"));
            s.BindInt(3, epsg);
        } else {
            s.BindNull(2);
            s.BindNull(3);
        }
        s.BindText(4, sc.wkt);
        s.BindText(5, sc.name);
        s.BindText(6, sc.description);
        s.BindText(7, sc.coordSys);
        if (sc.hasExtent)
            s.BindBlob(8, sc.extent.data(), static_cast<int>(sc.extent.size()));
        else
            s.BindNull(8);
        s.BindDouble(9, sc.xyTolerance);
        s.BindDouble(10, sc.zTolerance);
        s.BindInt(11, sc.extentType);
        s.Step();
    });
}

} // namespace sqlite_provider
