#pragma once
// The layer's own files beside it: effect files and the fragment library.

#include <string>

#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

// The file of that name among the layer's own effect files (its fragment library, say); empty
// when there is none.
VESK_EXPORT std::wstring LayerEffectFile(const std::wstring& name);

} // namespace Devices
} // namespace Vesk
