// Pipes of the open model: every pipe without a style of its own becomes a water main, and one
// without a diameter (none, or not above zero) gets 0.25 m. Styles and diameters that were
// given are kept. The result is the number of changes made.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Pipelines") < 0)
        return 0;
    var pipes = db.Table("Pipelines");
    var row = pipes.GetWriteRow();
    var changed = 0;

    row.Invalidate();
    row._ManualStyle = "Utilities:WaterMain";
    changed += Number(pipes.Update(row, "_ManualStyle NULL OR _ManualStyle = ''"));

    row.Invalidate();
    row._Diameter = 0.25;
    changed += Number(pipes.Update(row, "_Diameter NULL OR _Diameter <= 0"));

    print("UpdatePipelineStyles: " + changed + " changes");
    return changed;
})();
