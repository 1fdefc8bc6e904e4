// Opens the model given as the first argument in the program's window.
//   stratavo -script OpenSampleCity.js <model file>
if (!app.OpenDocument(args[0]))
    throw new Error("The model " + args[0] + " could not be opened");
