#pragma once

// Markups are city objects; the accessor lives with the other feature accessors.
#include "svdata/CityObject.h"
