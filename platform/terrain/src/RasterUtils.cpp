/*
 * Converts boxes between world coordinates and raster cells. The matrix gives x as col * m(0, 0) +
 * row * m(1, 0) + m(2, 0), and y likewise from the second column. Both directions map all four
 * corners and take their extent, so rotated rasters and rows running down in y need no special
 * case. An invalid box passes through as an invalid box.
 */
#include "terrain/RasterUtils.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Rounds down to a multiple of step, also below zero where division rounds towards zero: -5 with
// step 4 gives -1 - 1 = -2, so -8, while -8 stays.
std::int64_t FloorTo(std::int64_t v, std::int64_t step) {
    if (step <= 1)
        return v;
    const std::int64_t q = v / step - ((v % step) < 0 ? 1 : 0);
    return q * step;
}

} // namespace

::orv::BBox<2, std::int64_t> RasterUtils::CalculateCellRegion(const ::orv::BBox<2, double>& clip,
                                                              const IRasterData& raster, int margin,
                                                              int alignment, bool unbounded,
                                                              const Mat<3, double>* transform) {
    const ::orv::BBox<2, std::int64_t> none;
    if (!clip.isValid())
        return none;
    const Mat<3, double> m = transform ? *transform : raster.getGeoTransform();
    // World to cell: the inverse of the 2 x 2 part, after removing the translation.
    const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    if (!(std::isfinite(det) && det != 0))
        return none;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int corner = 0; corner < 4; ++corner) {
        const double x = ((corner & 1) ? clip.maximum()[0] : clip.minimum()[0]) - m(2, 0);
        const double y = ((corner & 2) ? clip.maximum()[1] : clip.minimum()[1]) - m(2, 1);
        // Solves the two equations for col and row by Cramer's rule.
        const double col = (x * m(1, 1) - y * m(1, 0)) / det;
        const double row = (y * m(0, 0) - x * m(0, 1)) / det;
        lo[0] = std::min(lo[0], col);
        hi[0] = std::max(hi[0], col);
        lo[1] = std::min(lo[1], row);
        hi[1] = std::max(hi[1], row);
    }
    const Vec<2, std::int64_t> size = raster.getSize();
    Vec<2, std::int64_t> a, b;
    for (int i = 0; i < 2; ++i) {
        // Far outside any raster: nothing covered.
        if (!(std::fabs(lo[i]) < 9e15 && std::fabs(hi[i]) < 9e15))
            return none;
        // The end is exclusive: columns 10.5 to 20.2 give 10 to 21. Margin 1 makes that 9 to 22,
        // and alignment 2 then moves the start to 8.
        std::int64_t first = static_cast<std::int64_t>(std::floor(lo[i])) - margin;
        std::int64_t last = static_cast<std::int64_t>(std::ceil(hi[i])) + margin;
        // Tested before aligning: with 50 cells and alignment 4, a start of 50 would drop to 48
        // and claim cells the box does not reach.
        if (!unbounded && (last <= 0 || first >= size[i]))
            return none;
        first = FloorTo(first, alignment);
        if (!unbounded) {
            // Zero is a multiple of any step, so clamping leaves the start aligned. The end is
            // never aligned.
            first = std::max<std::int64_t>(first, 0);
            last = std::min(last, size[i]);
        }
        // A box without width that lies on a cell border, such as 10.0 to 10.0 with no margin,
        // covers nothing.
        if (first >= last)
            return none;
        a[i] = first;
        b[i] = last;
    }
    ::orv::BBox<2, std::int64_t> region;
    region.minimum() = a;
    region.maximum() = b;
    return region;
}

::orv::BBox<2, double> RasterUtils::BBox(const Mat<3, double>& m,
                                         const ::orv::BBox<2, std::int64_t>& cells) {
    ::orv::BBox<2, double> box;
    if (!cells.isValid())
        return box;
    for (int corner = 0; corner < 4; ++corner) {
        const double col =
            static_cast<double>((corner & 1) ? cells.maximum()[0] : cells.minimum()[0]);
        const double row =
            static_cast<double>((corner & 2) ? cells.maximum()[1] : cells.minimum()[1]);
        box.extend(Vec<2, double>(col * m(0, 0) + row * m(1, 0) + m(2, 0),
                                  col * m(0, 1) + row * m(1, 1) + m(2, 1)));
    }
    return box;
}

} // namespace orv
