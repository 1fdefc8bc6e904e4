/*
 * Reads a model with every polygon triangulated and turns it into geometry nodes, using the device
 * and default effect of the process-wide material library.
 */
#include "svfbx/FBXLoader.h"

#include "svcore/runtime/Log.h"
#include "svfbx/ModelNodeBuilder.h"
#include "svfbx/QMLibraryUtility.h"

namespace orv {

bool FBXLoader::Load(std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>>& nodes,
                     UpAxis& upAxis, int& upSign, bool& leftHanded, const std::wstring& fileName,
                     bool translatorOption) {
    ModelScene scene;
    std::wstring error;
    // The axes are set only after a successful read; on failure the outputs keep their values and
    // no node is appended.
    if (!ModelReader::Read(fileName, ModelReader::TriangulateAll, scene, &error)) {
        ORV_LOG_ERROR(L"Failed to load model " << fileName << L": " << error);
        return false;
    }
    upAxis = UpAxis(scene.upAxis);
    upSign = scene.upSign;
    leftHanded = scene.leftHanded;
    QMLibrary* library = QMLibraryUtility::Library();
    ModelNodeBuilder::Options options;
    options.device = library->Device();
    options.defaultEffect = library->DefaultEffect();
    options.translatorOption = translatorOption;
    ModelNodeBuilder::Build(scene, fileName, options, nodes);
    return true;
}

} // namespace orv
