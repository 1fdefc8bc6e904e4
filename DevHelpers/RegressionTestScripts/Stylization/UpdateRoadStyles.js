// Roads of the open model: a road without a style of its own takes the street of its class
// (_RoadClass): motorways, trunk roads, primary, secondary and tertiary roads the German road
// styles from the motorway down to the minor road of class 4; any other class, and none, the
// default street. Styles that were given are kept. The result is the number of roads styled.
(function () {
    var db = app.ActiveModelDb;
    if (!db || db.TableIndex("Roads") < 0)
        return 0;
    var rules = [
        ["motorway", "Deutschland:Autobahn"],
        ["trunk", "Deutschland:Bundesstrassen"],
        ["primary", "Deutschland:Hauptstrassen"],
        ["secondary", "Deutschland:Nebenstrassen_Klasse_03"],
        ["tertiary", "Deutschland:Nebenstrassen_Klasse_04"],
        [null, "DefaultStreetStyles:Street0"]
    ];
    var roads = db.Table("Roads");
    var row = roads.GetWriteRow();
    var unstyled = "(_ManualStyle NULL OR _ManualStyle = '')";
    var changed = 0;
    for (var i = 0; i < rules.length; ++i) {
        var filter = unstyled;
        if (rules[i][0])
            filter += " AND _RoadClass = '" + rules[i][0] + "'";
        row.Invalidate();
        row._ManualStyle = rules[i][1];
        changed += Number(roads.Update(row, filter));
    }
    print("UpdateRoadStyles: " + changed + " roads styled");
    return changed;
})();
