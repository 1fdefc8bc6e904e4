// Barriers of the open model: every barrier without a style of its own becomes a garden fence,
// and one without a height (none, or not above the ground) stands 1.2 m tall. Styles and
// heights that were given are kept. The result is the number of changes made.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Barriers") < 0)
        return 0;
    var barriers = db.Table("Barriers");
    var row = barriers.GetWriteRow();
    var changed = 0;

    row.Invalidate();
    row._ManualStyle = "Fences:GardenFence";
    changed += Number(barriers.Update(row, "_ManualStyle NULL OR _ManualStyle = ''"));

    row.Invalidate();
    row._Height = 1.2;
    changed += Number(barriers.Update(row, "_Height NULL OR _Height <= 0"));

    print("UpdateBarrierStyles: " + changed + " changes");
    return changed;
})();
