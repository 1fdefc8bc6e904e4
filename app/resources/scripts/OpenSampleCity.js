// Opens the model given as the first argument in the program's window.
//   stratavo -script OpenSampleCity.js <model file>
var document = app.OpenDocument(args[0]);
if (!document)
    throw new Error("The model " + args[0] + " could not be opened");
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
