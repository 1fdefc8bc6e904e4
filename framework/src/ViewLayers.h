#pragma once

#include <cstdint>

namespace orv {

class VeskGraphicsContext;

// Whether the graphics context draws the layer. Apart, because the graphics context's headers
// and the model's name their sky enumeration alike and cannot meet in one source.
bool ViewShowsLayer(VeskGraphicsContext* gc, std::int64_t layer);

} // namespace orv
