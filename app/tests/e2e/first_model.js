// A new user's first model, driven as the user drives the program: File > New without an
// extent, View > Regenerate of the empty model, the Data Sources panel's "+" with two
// shapefiles (parcels and houses), the sources' types, their import with the panel's Refresh, a
// theme added by script, and the model's thumbnail before the import (as a model opened before
// has it) and after. Pictures are 128 x 128. The script throws (the run ends with 3) when a check
// of its own fails; FirstModelRunTest checks the rest from outside.
//   STRATAVO_HEADLESS=1 stratavo -script first_model.js <parcels.shp> <houses.shp> <out folder>
var parcels = args[0];
var houses = args[1];
var out = args[2];

function check(ok, what) {
    if (!ok)
        throw new Error("first model: " + what);
}

// The picture is taken once the view has settled: what it shows loaded and drawn, no frame
// wanted.
function picture(name) {
    check(app.WaitForViewToSettle(60), "the view did not settle for " + name);
    app.CreateSnapshot(out + "/" + name + ".png", 128, 128);
}

// 1. The new model, answered from the prompts file: "Wilderness", LL84, no extent.
mainwindow.action_City_New.trigger();
var model = app.ActiveModel;
check(model && model.Name == "Wilderness", "the new model was not made");
check(!model.HasUserExtent, "the new model has an extent");
print("first model: sky " + model.SkyType + " " + model.SkyTextureFileName);
print("first model: title " + mainwindow.windowTitle);
// Nothing to generate yet: the user is told why.
mainwindow.action_View_Generate.trigger();
picture("empty");
app.UpdateProjectThumbnail();

// 2. The Data Sources panel's "+", answered with both shapefiles.
var panel = mainwindow.findChild("DataSourceExplorer");
check(panel, "no Data Sources panel");
panel.findChild("btnAddFileDataSource").click();
var sources = app.ActiveModelDb.Table("DataSources");
var ids = {};
sources.StartQuery("");
for (var row = sources.Next(); row; row = sources.Next())
    ids[row._Name] = Number(row._ID);
sources.EndQuery();
check(Object.keys(ids).sort().join(",") == "houses,parcels",
      "the '+' added " + Object.keys(ids).join(","));

// 3. Their types, Parcels and Buildings, as the configuration dialog stores them.
function setType(shapefile, id, className) {
    var config = app.GetDataProviders(".shp")[0].FileConnect(app.ActiveModel, shapefile)[0];
    config.Read(id);
    config.TargetClassName = className;
    config.Save();
}
setType(parcels, ids.parcels, "Coverages");
setType(houses, ids.houses, "Buildings");

// 4. The panel's Refresh imports it; the tiles follow. The panel hears of the added and saved
// sources through queued notifications: a turn of the event loop delivers them, and it lists
// both (a user would see them before reaching for Refresh).
var tree = panel.findChild("treeDataSources");
for (var waited = 0; waited < 5; waited += 0.05) {
    app.Sleep(0.05);
    if (tree.topLevelItemCount == 2)
        break;
}
check(tree.topLevelItemCount == 2, "the panel lists " + tree.topLevelItemCount + " items");
tree.selectAll();
panel.findChild("REFRESH").trigger();
check(app.ActiveModel.Extent.IsValid, "the model has no extent after the import");
picture("imported");

// 5. A theme in one colour over every house, from a script.
var c = new velm.ThemeConfig();
c.ThemeName = "All houses";
c.ClassName = "Buildings";
c.PropertyName = "_Height";
c.NumBuckets = 1;
c.ColorPalette = [new velm.Color(255, 0, 255)];
c.Enabled = true;
app.Themes.AddTheme(new velm.Theme(app.ActiveModel.Db, c));
check(app.Themes.Themes.length == 1, app.Themes.Themes.length + " themes listed");
check(app.Themes.Themes[0].Name == "All houses", "the theme is listed as " +
      app.Themes.Themes[0].Name);
picture("themed");

app.UpdateProjectThumbnail();
print("first model: done");
app.Exit();
