// Opens a model, generates its tile cache, lets the view settle and writes the view's picture.
//   stratavo -script ShowSampleCity.js <model file> <picture.png> [<most seconds to settle>]
// Without a limit the run's watchdog (STRATAVO_TIMEOUT) is the limit.
var model = args[0];
var picture = args[1];
var limit = args.length > 2 ? Number(args[2]) : 0;
var document = app.OpenDocument(model);
if (!document)
    throw new Error("The model " + model + " could not be opened");
app.GenerateTileCache(true, true);
// A three-quarter view: the camera looks north-north-east, 38 degrees down, and fits itself
// along that direction to the features in the middle of the model's extent (all of them when
// none lie there), so that the town fills the picture with the sky above its far edge.
var selection = document.ActiveSelectionSet;
var extent = app.ActiveModel.Extent;
if (extent && extent.IsValid) {
    var centre = extent.Center, size = extent.Diagonal;
    selection.CombineExtent(velm.Enums.Set,
                            new velm.BBox2d(centre.X - size.X * 0.225, centre.Y - size.Y * 0.225,
                                            centre.X + size.X * 0.225, centre.Y + size.Y * 0.225),
                            velm.Enums.Within);
}
if (selection.QueryIsEmpty(-1)) {
    var classes = selection.SelectableClassIDs;
    for (var i = 0; i < classes.length; ++i)
        selection.AddAllFeatures(classes[i]);
}
app.SetViewAngles(30, 38);
app.ZoomToSelection();
selection.Clear();
// The picture waits until the view has settled: its tiles loaded, its level of detail no longer
// changing, frame after frame the same.
if (!app.WaitForViewToSettle(limit))
    throw new Error("The view did not settle within " + limit + " s");
app.CreateSnapshot(picture, 1280, 720);
print("The picture of the town from the view is " + picture);
