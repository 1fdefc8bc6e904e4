#pragma once

#include <memory>

namespace orv {

class Database;
class ISketchView;
class MarkupFeaturizer;
class PlaygroundGenerator;
class SRSTransform;
class VeskGraphicsContext;

// What a sketching tool (draw or edit) makes when it comes onto a view's model: the sketch view
// and the generator that draws into it, the transforms between the tiles' and the model's
// coordinate systems (only when the first layer's system differs from the model's), and the
// markup featurizer over them. Making it also shows the markup layer in the view.
struct SketchSetup {
    std::unique_ptr<ISketchView> sketchView;
    std::unique_ptr<PlaygroundGenerator> generator;
    std::shared_ptr<MarkupFeaturizer> featurizer;
    std::shared_ptr<SRSTransform> tileToModel;
    std::shared_ptr<SRSTransform> modelToTile;
};

// Without a database only the (empty) transforms mean anything; gc may be null.
SketchSetup MakeSketchSetup(const std::shared_ptr<Database>& db, VeskGraphicsContext* gc);

} // namespace orv
