/*
 * Stores the box, opacity and pixels behind the icons and answers position and colour queries
 * against them. The first image row belongs to the top of the box while box coordinates grow
 * upward, so GetColorAt flips the vertical axis.
 */
#include "svnavui/Core/runtime/Icons.h"

#include <cmath>
#include <cstring>

namespace Orbitra {

Icon2D::Icon2D() : opacity(1.0) {}

Icon2D::~Icon2D() = default;

void Icon2D::SetSize(double width, double height) {
    box.halfSize = Vector2(width * 0.5, height * 0.5);
}

double Icon2D::Opacity() {
    const double value = opacity.Evaluate();
    // Only the lower end is clamped; values above 1 pass through.
    return value < 0.0 ? 0.0 : value;
}

void Icon2D::SetOpacity(double value) {
    opacity.SetValue(value);
}

void ResourceIcon2D::ToIconCoordinates(const Vector2& p, Vector2& out) const {
    // Maps the box edges to -1 and 1, so the half size must not be zero.
    out = Vector2((p.x - box.center.x) / box.halfSize.x, (p.y - box.center.y) / box.halfSize.y);
}

PixelIcon2D::PixelIcon2D(int width, int height, const uint8_t* source, int order)
    : pixelWidth(width), pixelHeight(height), channelOrder(order) {
    if (width > 0 && height > 0 && source) {
        // Widening before multiplying keeps large images from overflowing int.
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        pixels.reset(new uint8_t[bytes]);
        std::memcpy(pixels.get(), source, bytes);
    }
}

bool PixelIcon2D::GetColorAt(const Vector2& p, Vector3& colour) const {
    if (!pixels)
        return false;
    const Vector2 lo = box.center - box.halfSize;
    const double u = (p.x - lo.x) / (2.0 * box.halfSize.x);
    const double v = 1.0 - (p.y - lo.y) / (2.0 * box.halfSize.y);
    const double column = std::floor(pixelWidth * u);
    // In a 16 by 16 image the middle of the box gives row 8 and column 8. The exact bottom edge
    // gives row 16 and counts as outside.
    const double row = std::floor(pixelHeight * v);
    // The negated form also rejects the NaN that a box of zero size can produce.
    if (!(column >= 0.0 && row >= 0.0 && column < pixelWidth && row < pixelHeight))
        return false;
    const uint8_t* pixel =
        pixels.get() + (static_cast<size_t>(row) * pixelWidth + static_cast<size_t>(column)) * 4;
    // Fully transparent pixels count as a miss, and colour is left unwritten.
    if (pixel[3] == 0)
        return false;
    const bool bgra = channelOrder == 1;
    colour.x = (bgra ? pixel[2] : pixel[0]) / 255.0;
    colour.y = pixel[1] / 255.0;
    colour.z = (bgra ? pixel[0] : pixel[2]) / 255.0;
    return true;
}

Icon3D::~Icon3D() = default;

} // namespace Orbitra
