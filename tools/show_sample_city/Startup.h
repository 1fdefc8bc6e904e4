#pragma once

namespace stratavo {

// What the program sets up once, before its first 3D view: views that show tile caches make
// their tile cache renderer through the factory registered here. Safe to call again.
void StartUp();

} // namespace stratavo
