#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/Objects.h"
#include "svcore/Mat.h"
#include "svcore/files/PathResolver.h"
#include "svgenerator/SvGeneratorExport.h"
#include "townweave/IModelProcessor.h"

namespace Vesk {
namespace Devices {
class EffectInstance;
}
namespace Graphics {
class GroupNode;
class ARenderNode;
} // namespace Graphics
} // namespace Vesk

namespace orv {

class EffectDefinition;
class PlaygroundGenerator;
class TriangleMesh;

// A model processor that turns generated geometry into scene nodes of one view: meshes
// become geometry nodes under a root group node, each vertex 0.5 units above the terrain
// under it; instanced models are placed straight into the view's object manager. The sketch
// generator owns one and takes the root node after each model.
class SVGENERATOR_EXPORT VeskModelProcessor : public Townweave::IModelProcessor {
public:
    VeskModelProcessor(PlaygroundGenerator* owner, const wchar_t* modelName,
                       const wchar_t* resourcePath);
    ~VeskModelProcessor() override;
    VeskModelProcessor(const VeskModelProcessor&) = delete;
    VeskModelProcessor& operator=(const VeskModelProcessor&) = delete;

    // Starts a new root node; the instances the previous model placed leave the view.
    void BeginModel() override;
    void BeginObject(const std::int64_t& id) override;
    void AddMesh(ObjectLOD lod, const TriangleMesh* mesh,
                 const EffectDefinition* material) override;
    void AddInstanceMesh(ObjectLOD lod, const Mat<4, double>& placement,
                         const wchar_t* modelName) override;
    // Keeps nothing: materials reach the processor with their images.
    std::wstring AddTextureFile(const wchar_t* name, const std::shared_ptr<IImage>& image,
                                int kind) override;
    void EndObject() override;
    void EndModel() override;

    // The root node of the last model, handed over: the processor forgets it.
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> DetachNode();

    // How deep the objects open at the moment nest.
    int ObjectDepth() const { return m_depth; }
    // The instance nodes placed in the view since the last BeginModel.
    std::size_t PlacedInstances() const { return m_instances.size(); }

private:
    void MeshToSff(const EffectDefinition* definition, const TriangleMesh* mesh,
                   const std::wstring& name);
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>
    ConvertEffect(const TriangleMesh* mesh, const EffectDefinition* definition);
    void RemoveInstances();

    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_root;
    PlaygroundGenerator* m_owner;
    std::wstring m_modelName;
    std::wstring m_resourcePath;
    PathResolver m_resolver;
    int m_depth = 0;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode>> m_instances;
};

} // namespace orv
