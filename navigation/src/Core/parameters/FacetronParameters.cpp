/*
 * Gives the default parameter set its four flag values, of which drawCompass alone starts switched
 * on.
 */
#include "svnavui/Core/parameters/FacetronParameters.h"

namespace Orbitra {

FacetronParameters::~FacetronParameters() = default;

DefaultFacetronParameters::DefaultFacetronParameters() {
    dragSnap = false;
    drawCompass = true;
    zoomToFitScene = false;
    separateFaceText = false;
}

DefaultFacetronParameters::~DefaultFacetronParameters() = default;

} // namespace Orbitra
