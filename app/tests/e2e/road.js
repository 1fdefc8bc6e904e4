// The road of one request, end to end, driven as a user's script drives the program: a model is
// opened, a shapefile is added and imported through a mapping script, the tiles are brought up
// to date, the view is pictured and picked, a proposal is made, changed and merged back, and
// the pictures and the thumbnail are written. Every picture is 256 x 256 from the camera the
// view has after opening. The script throws (the run ends with 3) when a check of its own fails;
// road_check.sh checks the rest from outside.
//   STRATAVO_HEADLESS=1 stratavo -script road.js <model> <folder of A.shp and B.shp> <out folder>
var modelFile = args[0];
var dataFolder = args[1];
var out = args[2];
var started = Date.now();

function say(text) {
    print("road: [" + ((Date.now() - started) / 1000).toFixed(1) + " s] " + text);
}

function check(ok, what) {
    if (!ok)
        throw new Error("road: " + what);
}

// The view rests once its picture has stayed the same for two seconds: tiles that were
// generated again are reloaded in the background, and under load the view may show a layer
// without them for a while. The last snapshot is kept.
function picture(name) {
    var path = out + "/" + name + ".png";
    var previous = null;
    var since = 0;
    for (var i = 0;; ++i) {
        check(i < 200, "the view did not settle for " + name);
        if (i > 0)
            app.Sleep(0.3);
        app.CreateSnapshot(path, 256, 256);
        var now = file.ReadFile(path);
        check(now.length > 0, "no snapshot for " + name);
        if (now != previous) {
            previous = now;
            since = Date.now();
        } else if (Date.now() - since >= 2000) {
            break;
        }
    }
    say("picture " + name + " after " + (i + 1) + " snapshots");
}

// The buildings' tiles over the box are marked stale and generated again at once (the view
// menu's "Resume Generation", which generates every stale tile and waits for it).
function regenerate(box) {
    app.InvalidateTileCache(buildings, box);
    mainwindow.action_View_Resume_Generation.trigger();
}

// The ids of the buildings whose name starts with the prefix, in id order.
function idsNamed(prefix) {
    var table = app.ActiveModelDb.Table("Buildings");
    var ids = [];
    table.StartQuery("_Name LIKE '" + prefix + "%'");
    for (var row = table.Next(); row; row = table.Next())
        ids.push(Number(row._ID));
    table.EndQuery();
    return ids.sort(function (a, b) { return a - b; });
}

// Adds the shapefile and imports its three buildings, named after the letter, through a
// mapping script; the affected box is returned.
function importShapefile(letter) {
    var providers = app.GetDataProviders(".shp");
    check(providers.length > 0, "no provider reads .shp files");
    var configs = providers[0].FileConnect(app.ActiveModel, dataFolder + "/" + letter + ".shp");
    check(configs.length == 1, letter + ".shp gave " + configs.length + " configurations");
    var config = configs[0];
    config.TargetClassName = "Buildings";
    // A null external ID (not an unset one) has the importer take the source's identity, so
    // that a later import finds the features again.
    config.PropertyMapping = "function Process(src, trg) {\n" +
                             "    trg._Name = '" + letter + "-' + src.NAME;\n" +
                             "    trg._Height = src.H;\n" +
                             "    trg._RoofHeight = src.H * 0.1;\n" +
                             "    trg._ExternalID = null;\n" +
                             "}\n";
    var result = config.Import();
    check(result, "the import of " + letter + " failed");
    var counts = [result.InsertedFeatureCount, result.UpdatedFeatureCount,
                  result.RemovedFeatureCount].join(",");
    check(counts == "3,0,0", "the import of " + letter + " counted " + counts);
    check(result.AffectedExtent.IsValid, "the import of " + letter + " affected no area");
    say("imported " + letter);
    return result.AffectedExtent;
}

// The Proposals dock, shown; its panel's buttons and list are found in it by name.
function proposalPanel() {
    mainwindow.ShowProposalDock(true);
    var dock = mainwindow.findChild("ProposalDock");
    check(dock && dock.findChild("addProposalButton"), "no proposals panel");
    return dock;
}

// Picks the version in the panel's list, as a user does.
function switchTo(panel, name) {
    var combo = panel.findChild("proposalsComboBox");
    combo.currentText = name;
    check(combo.currentText == name, "the panel does not list " + name);
    combo.textActivated(name);
}

// 1. The model and its tiles. The copy of the tiled sample brings its tile cache: the stale
// tiles are generated, not the whole cache again, which under the sanitizers takes longer
// than the rest of the road.
var document = app.OpenDocument(modelFile);
check(document, "the model " + modelFile + " could not be opened");
var buildings = app.ActiveModel.Db.GetClassID("Buildings");
check(buildings >= 0, "the model has no buildings");
mainwindow.action_View_Resume_Generation.trigger();
picture("P0");

// 2. and 3. A, imported and shown.
var boxA = importShapefile("A");
regenerate(boxA);
picture("P1");

// 4. Picking: everything the view shows is selected from its ID buffer, A's three included.
var idsA = idsNamed("A-");
check(idsA.length == 3, "A has " + idsA.length + " buildings in the model");
var selection = app.ActiveSelectionSet;
selection.Clear();
mainwindow.action_Edit_Select_All_Visible.trigger();
for (var i = 0; i < idsA.length; ++i)
    check(selection.QueryContains(buildings, idsA[i]),
          "picking did not select building " + idsA[i] + " of A");
say("picked " + selection.QueryCount(buildings) + " buildings");
selection.Clear();
selection.CombineFilter(velm.Enums.Set, "_Name LIKE 'A-%'", buildings);
check(selection.QueryCount(buildings) == 3,
      "the filter selected " + selection.QueryCount(buildings) + " buildings");
picture("P2");
selection.Clear();

// 5. The proposal P1 gets B; master does not, until P1 is merged.
var panel = proposalPanel();
panel.findChild("addProposalButton").click();
check(panel.findChild("proposalsComboBox").currentText == "P1", "the proposal P1 was not made");
var boxB = importShapefile("B");
regenerate(boxB);
picture("P3");
switchTo(panel, "master");
check(idsNamed("B-").length == 0, "B is in master");
regenerate(boxB);
picture("P4");
var table = app.ActiveModelDb.Table("Buildings");
var row = table.GetWriteRow();
row.Invalidate();
row._Description = "Changed on master";
check(table.Update(row, "_Name = 'A-1'") == 1, "A-1's description was not changed");
panel.findChild("mergeProposalsButton").click();
check(idsNamed("B-").length == 3, "the merge did not bring B to master");
regenerate(boxB);
picture("P5");

// 6. The model's thumbnail and a JPEG of the last picture.
app.UpdateProjectThumbnail();
app.CreateSnapshot(out + "/P5.jpg", 256, 256);
say("done");
app.Exit();
