#pragma once

#include <memory>
#include <string>

#include "svcore/images/IImage.h"

namespace orv {
class VeskGraphicsContext;
}

// An icon of the in-view gizmos: the file at the path relative to the graphics context's
// resource folder (starting with its separator), loaded in the given format (UNDEFINED: as the
// file has it). The image loader's error is thrown to the caller.
std::shared_ptr<orv::IImage> LoadCanvasIcon(const orv::VeskGraphicsContext* gc,
                                            const std::wstring& relativePath,
                                            orv::IImage::Format format = orv::IImage::UNDEFINED);
