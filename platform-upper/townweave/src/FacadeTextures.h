#pragma once

#include <memory>
#include <string>

namespace orv {
class IImage;
}

namespace Townweave {

// The facade images the generator draws itself for buildings whose style names no texture
// found among the assets: two bays by two storeys of windows on the wall colour of a use.
// Made once per use and shared read-only by every generation.
std::shared_ptr<orv::IImage> BuiltInFacade(const std::wstring& usage);

// Texels of an image (width times height of its first level).
double Texels(const orv::IImage& image);

} // namespace Townweave
