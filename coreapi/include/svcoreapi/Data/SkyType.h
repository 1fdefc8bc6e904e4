#pragma once

// The model's sky type is the graphics context's: one enumeration for both.
#include "svcore/SkyType.h"
