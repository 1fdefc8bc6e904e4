#include "svgenerator/SketchView.h"

namespace orv {

ISketchView::~ISketchView() = default;

} // namespace orv
