#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "svcore/images/IImage.h"

namespace orv {

// Decoders of whole files in memory into one-level BGRA images, line 0 being the top row.
// They return an empty pointer for data they cannot decode.
std::shared_ptr<IImage> DecodeJpeg(const std::uint8_t* data, std::size_t size);
std::shared_ptr<IImage> DecodePng(const std::uint8_t* data, std::size_t size);

} // namespace orv
