// Land cover of the open model: a coverage without a style of its own takes the material of
// its kind (_CoverageType, in lower case): grass for parks and lawns, meadow for meadows, farm
// land and fields, asphalt for parking and paved squares, a shore for water; any other kind,
// and none, shows bare ground. Styles that were given are kept. The result is the number of
// coverages styled.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Coverages") < 0)
        return 0;
    var rules = [
        [["park", "grass", "lawn"], "Land_Cover:Mat_Grass_01"],
        [["meadow", "farmland", "field"], "Land_Cover:Mat_Grass_05"],
        [["parking", "paved", "square"], "Roadways:Mat_Asphalt"],
        [["water"], "Water:Mat_WaterShore"],
        [null, "Land_Cover:Mat_Ground_06"]
    ];
    var coverages = db.Table("Coverages");
    var row = coverages.GetWriteRow();
    var unstyled = "(_ManualStyle NULL OR _ManualStyle = '')";
    var changed = 0;
    for (var i = 0; i < rules.length; ++i) {
        var filter = unstyled;
        if (rules[i][0]) {
            var kinds = [];
            for (var k = 0; k < rules[i][0].length; ++k)
                kinds.push("_CoverageType = '" + rules[i][0][k] + "'");
            filter += " AND (" + kinds.join(" OR ") + ")";
        }
        row.Invalidate();
        row._ManualStyle = rules[i][1];
        changed += Number(coverages.Update(row, filter));
    }
    print("UpdateCoverageStyles: " + changed + " coverages styled");
    return changed;
})();
