#pragma once

namespace stratavo {

// What this tool sets up once, before its view (the program does the same in its own start-up):
// views that show tile caches make their renderer through the factory registered here. Safe to
// call again.
void StartUp();

} // namespace stratavo
