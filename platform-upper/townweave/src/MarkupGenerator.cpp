/*
 * Builds the markups handed over in a context as objects of one generation run. It settles the
 * area the run covers, then passes the markups to BuildMarkup in their given order. Since they
 * share the run, a cancelled one ends the loop and leaves the rest unbuilt.
 */
#include "townweave/MarkupGenerator.h"

#include <stdexcept>

#include "GenerationRun.h"
#include "MarkupBuilder.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "townweave/GenerationContext.h"

namespace Townweave {

namespace {

// From the points themselves: a buffer filled point by point may hold stale bounds.
orv::BBox<2, double> BoxOf(const orv::GeometryBuffer& g) {
    orv::BBox<2, double> box;
    for (int i = 0; i < g.point_count(); ++i)
        box.extend(orv::Vec<2, double>(g.x_coord(i), g.y_coord(i)));
    return box;
}

} // namespace

void MarkupGenerator::CreateMarkups(GenerationContext& context) {
    if (!context.processor)
        throw std::invalid_argument("markup generation without a model processor");
    // The ground is read around what is made: the clip region, else the sketches themselves.
    orv::BBox<2, double> area = context.clipRegion;
    // The area is a copy, so growing it leaves the context's clip region invalid, and BuildMarkup
    // then clips nothing.
    if (!area.isValid()) {
        for (const MarkupRecord& record : context.markups)
            if (record.geometry)
                area.extend(BoxOf(*record.geometry));
    }
    GenerationRun run(*context.processor, context.settings, area, GenerationRun::Membership::Export,
                      {});
    for (const MarkupRecord& record : context.markups) {
        if (!record.geometry || record.geometry->point_count() == 0)
            continue;
        const orv::BBox<2, double> box = BoxOf(*record.geometry);
        // Boxes that merely touch the region pass: a markup from x 10 to 20 is kept when the
        // region ends at x 10. An invalid region filters nothing.
        if (context.region.isValid() && (box.minimum()[0] > context.region.maximum()[0] ||
                                         box.maximum()[0] < context.region.minimum()[0] ||
                                         box.minimum()[1] > context.region.maximum()[1] ||
                                         box.maximum()[1] < context.region.minimum()[1]))
            continue;
        if (!BuildMarkup(run, record.id, *record.geometry, record.style, context.clipRegion))
            return;
    }
}

} // namespace Townweave
