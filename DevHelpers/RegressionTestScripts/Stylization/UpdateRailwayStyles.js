// Railways of the open model: every track without a style of its own becomes standard gauge,
// and one without a number of tracks (none, or less than one) gets a single track. Styles and
// track counts that were given are kept. The result is the number of changes made.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Railways") < 0)
        return 0;
    var railways = db.Table("Railways");
    var row = railways.GetWriteRow();
    var changed = 0;

    row.Invalidate();
    row._ManualStyle = "Rail:StandardGauge";
    changed += Number(railways.Update(row, "_ManualStyle NULL OR _ManualStyle = ''"));

    row.Invalidate();
    row._Tracks = 1;
    changed += Number(railways.Update(row, "_Tracks NULL OR _Tracks < 1"));

    print("UpdateRailwayStyles: " + changed + " changes");
    return changed;
})();
