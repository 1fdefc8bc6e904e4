// Roofs of the open model's buildings: a flat roof has no height of its own; any other roof
// type without a height (none, or not above zero) gets 3 m; and no roof is taller than half
// its building (when the building's height is known). A building with neither a roof type nor
// a roof height is left as it is. The result is the number of buildings changed.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Buildings") < 0)
        return 0;
    function roofHeight(type, roof, height) {
        if (type === "flat")
            return 0;
        var known = typeof roof === "number" && roof > 0;
        if (!known && type)
            roof = 3.0;
        if (typeof roof === "number" && typeof height === "number" && height > 0 &&
            roof > height / 2)
            roof = height / 2;
        return roof;
    }
    var buildings = db.Table("Buildings");
    // The query is read to its end before anything is written to the table it walks.
    var changes = [];
    buildings.StartQuery();
    for (var b = buildings.Next(); b; b = buildings.Next()) {
        var roof = b._RoofHeight;
        var wanted = roofHeight(b._RoofType, roof, b._Height);
        if (typeof wanted === "number" && wanted !== roof)
            changes.push([b._ID, wanted]);
    }
    buildings.EndQuery();
    var row = buildings.GetWriteRow();
    var changed = 0;
    buildings.BeginWriteBatch();
    for (var i = 0; i < changes.length; ++i) {
        row.Invalidate();
        row._RoofHeight = changes[i][1];
        if (buildings.UpdateFeature(row, changes[i][0]))
            ++changed;
    }
    buildings.CommitWriteBatch();
    print("UpdateRoofHeights: " + changed + " buildings changed");
    return changed;
})();
