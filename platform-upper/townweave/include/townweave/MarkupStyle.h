#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The style of one markup (a sketch over the model), as draw-tool definitions give it and
// markups store it. The generator reads the class type to style the sketch like features of
// that class; the files, scales, colour and height offset are its to interpret.
struct MarkupStyle {
    // The feature class the sketch stands for, by name, and its class type (0 for none).
    std::wstring assetType;
    std::int32_t classType = 0;
    // Images among the assets: along lines, and over areas. An empty fill file gives an
    // untextured fill in the colour.
    std::wstring strokeFile;
    std::wstring fillFile;
    // Lines: the width is scaleX times the class's width; points: the model's scale.
    double scaleX = 1.0;
    double scaleY = 1.0;
    // Target units one repeat of the fill image covers.
    double fillScale = 1.0;
    // The fraction of each segment that smoothing cuts away at both ends; 0: not smoothed.
    double smoothParam = 0.0;
    // 0xAARRGGBB; 0 takes the class's colour.
    std::uint32_t color = 0;
    // Height of the sketch above the ground.
    double heightOffset = 0.5;
    bool flag = true;
};

} // namespace orv
