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
// The whole town in view: the view fits itself to a selection of everything, which then goes.
var selection = document.ActiveSelectionSet;
var classes = selection.SelectableClassIDs;
for (var i = 0; i < classes.length; ++i)
    selection.AddAllFeatures(classes[i]);
app.ZoomToSelection();
selection.Clear();
// The picture waits until the view has settled: its tiles loaded, its level of detail no longer
// changing, frame after frame the same.
if (!app.WaitForViewToSettle(limit))
    throw new Error("The view did not settle within " + limit + " s");
app.CreateSnapshot(picture, 1280, 720);
print("The picture of the town from the view is " + picture);
