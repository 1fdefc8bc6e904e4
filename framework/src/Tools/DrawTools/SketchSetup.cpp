/*
 * Builds the objects a sketching tool needs for one database and view. The coordinate system of
 * the first layer read is compared with the model's to decide whether transforms are needed, and
 * the featurizer is made last because it takes them.
 */
#include "SketchSetup.h"

#include <string>

#include "ContextSketchView.h"
#include "svcore/LayerID.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svgenerator/PlaygroundGenerator.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "townweave/MarkupFeaturizer.h"

namespace orv {

SketchSetup MakeSketchSetup(const std::shared_ptr<Database>& db, VeskGraphicsContext* gc) {
    SketchSetup setup;
    if (!db)
        return setup;
    if (gc) {
        const std::int64_t markupLayer = Layer::GetMarkupLayerID(db);
        if (markupLayer != InvalidLayerID())
            gc->setLayerVisible(markupLayer, true);
    }
    const std::shared_ptr<SRSCoordSys> modelSrs = db->GetCoordinateSystem();
    // The generator receives a bare pointer to the sketch view. SketchSetup declares sketchView
    // first, so it is destroyed after the generator.
    setup.sketchView = std::make_unique<ContextSketchView>(gc);
    setup.generator = std::make_unique<PlaygroundGenerator>(db, setup.sketchView.get(), modelSrs);
    Layer layer(db);
    if (modelSrs && layer.querySequential() && layer.readNext()) {
        const std::wstring layerWkt = layer.getSrsWkt();
        layer.endQuery();
        const std::wstring modelWkt = modelSrs->GetWkt();
        // With equal or unknown systems both transforms stay null, and the featurizer receives
        // them like that.
        if (!layerWkt.empty() && layerWkt != modelWkt) {
            setup.tileToModel = SRSTransform::Create(layerWkt, modelWkt);
            setup.modelToTile = SRSTransform::Create(modelWkt, layerWkt);
        }
    }
    // A null path becomes an empty string, since a wstring cannot be built from a null pointer.
    setup.featurizer = std::make_shared<MarkupFeaturizer>(
        db, setup.tileToModel, setup.modelToTile,
        gc && gc->ResourcePath() ? std::wstring(gc->ResourcePath()) : std::wstring());
    return setup;
}

} // namespace orv
