#pragma once

// Helpers the style model and its items share: the UI library object and the check of the
// catalogue paths that come from the user.

#include <QString>

namespace orv {

class TownweaveUIWrapper;

namespace stylization {

// The registered UI library object; without one an ERROR names what is not passed on.
TownweaveUIWrapper* UiLibrary(const char* what);

// True for a path relative to the catalogue folder that stays inside it and names an ".xml"
// file; anything else would read or write outside the model's styles folder.
bool IsCataloguePathAcceptable(const QString& path);

void LogError(const QString& message);
void LogWarning(const QString& message);

} // namespace stylization
} // namespace orv
