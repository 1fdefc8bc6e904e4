// Trees of the open model: a tree without a usable scale (one of the three axes missing or not
// above zero) is scaled evenly to its height against a 10 m model (two decimals; 1 when the
// height is unknown), and a tree without a rotation is turned by 137 degrees per feature id,
// modulo 360, so that neighbours do not look alike. Given transforms are kept. The result is
// the number of trees changed.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Forests") < 0)
        return 0;
    function usable(scale) {
        return typeof scale === "number" && scale > 0;
    }
    var trees = db.Table("Forests");
    // The query is read to its end before anything is written to the table it walks.
    var changes = [];
    trees.StartQuery();
    for (var t = trees.Next(); t; t = trees.Next()) {
        var change = { id: t._ID, scale: null, rotation: null };
        if (!usable(t._ModelScaleX) || !usable(t._ModelScaleY) || !usable(t._ModelScaleZ)) {
            var height = t._TreeHeight;
            change.scale = typeof height === "number" && height > 0
                               ? Math.round(height / 10 * 100) / 100
                               : 1.0;
        }
        if (typeof t._ModelRotation !== "number")
            change.rotation = (Number(t._ID) * 137) % 360;
        if (change.scale !== null || change.rotation !== null)
            changes.push(change);
    }
    trees.EndQuery();
    var row = trees.GetWriteRow();
    var changed = 0;
    trees.BeginWriteBatch();
    for (var i = 0; i < changes.length; ++i) {
        var c = changes[i];
        row.Invalidate();
        if (c.scale !== null) {
            row._ModelScaleX = c.scale;
            row._ModelScaleY = c.scale;
            row._ModelScaleZ = c.scale;
        }
        if (c.rotation !== null)
            row._ModelRotation = c.rotation;
        if (trees.UpdateFeature(row, c.id))
            ++changed;
    }
    trees.CommitWriteBatch();
    print("UpdateTreeTransforms: " + changed + " trees changed");
    return changed;
})();
