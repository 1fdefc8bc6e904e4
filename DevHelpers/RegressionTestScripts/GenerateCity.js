// Generates the tile cache of the open model and returns once the whole cache is written.
// The test suite's "3. Generate" and its Boston test evaluate it; an error here fails them.
if (!app.ActiveDocument())
    throw new Error("GenerateCity.js: there is no open model to generate");
app.GenerateTileCache(true, false);
