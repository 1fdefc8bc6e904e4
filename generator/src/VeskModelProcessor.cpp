/*
 * Turns generated meshes and instance references into Vesk scene nodes for a sketch view.
 * BeginModel() makes an empty root group, AddMesh() hangs a geometry node under it by way of
 * MeshToSff() and ConvertEffect(), and DetachNode() hands the finished group to the caller.
 * Instances take another path: AddInstanceMesh() puts them straight into the view's object
 * manager, and m_instances remembers them so that the next BeginModel() or the destructor can take
 * them out again. Without a view, meshes and instances are skipped.
 */
#include "svgenerator/VeskModelProcessor.h"

#include <algorithm>
#include <cwctype>
#include <mutex>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Effect.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Textures.h"
#include "Vesk/VertexFormat.h"
#include "svcore/runtime/Log.h"
#include "svgenerator/PlaygroundGenerator.h"
#include "svgenerator/SketchView.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {

namespace {

using Vesk::Objects::AutoPtr;

// One lock for every processor of this kind while it makes graphics-system objects.
std::mutex& NodeLock() {
    // A function-local static is initialised once, on first use, even when two threads arrive
    // together.
    static std::mutex lock;
    return lock;
}

// Brings a colour byte into the range 0 to 1: 51 becomes 0.2 and 255 becomes 1.
constexpr float kByte = 1.0f / 255.0f;
// Texture formats of the device's texture cache: 32-bit BGRA under Direct3D 9, RGBA else.
constexpr std::uint32_t kFormatBGRA = 52;
constexpr std::uint32_t kFormatRGBA = 46;
// Sketch vertices hover this far above the terrain.
constexpr double kHover = 0.5;

// The fourth component, the alpha, is dropped.
Vesk::vec3<float> Rgb(const Color4B& c) {
    return Vesk::vec3<float>(c[0] * kByte, c[1] * kByte, c[2] * kByte);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The definition's colours on an instance of the effects that carry them.
void ApplyStyleColors(Vesk::Devices::EffectInstance* instance, const EffectDefinition& definition) {
    // An instance of any other type keeps the colours it has. The solid effect has a single colour
    // and takes the diffuse one.
    if (auto* material = dynamic_cast<Vesk::Devices::BasicMaterialEffectInstance*>(instance)) {
        material->DiffuseColor(Rgb(definition.diffuseColor));
        material->AmbientColor(Rgb(definition.ambientColor));
        material->SpecularColor(Rgb(definition.specularColor));
        material->Glossiness(definition.glossiness);
    } else if (auto* solid = dynamic_cast<Vesk::Devices::SolidEffectInstance*>(instance)) {
        solid->Color(Rgb(definition.diffuseColor));
    }
}

// Whether the name is one plain file name: no folder, no drive, no way up or out.
bool IsPlainFileName(const std::wstring& name) {
    // The two dot names contain no separator, so the search below would let them through.
    if (name.empty() || name == L"." || name == L"..")
        return false;
    return name.find_first_of(L"/\\:") == std::wstring::npos;
}

} // namespace

VeskModelProcessor::VeskModelProcessor(PlaygroundGenerator* owner, const wchar_t* modelName,
                                       const wchar_t* resourcePath)
    : m_owner(owner), m_modelName(modelName ? modelName : L""),
      m_resourcePath(resourcePath ? resourcePath : L"") {
    // Instance references are resolved through these two folders. Texture files bypass the
    // resolver: ConvertEffect() builds their path under assets itself.
    m_resolver.push(m_resourcePath);
    m_resolver.push(m_resourcePath + L"/assets");
}

// The owner has to be alive still, because the view and its object manager are reached through it.
VeskModelProcessor::~VeskModelProcessor() {
    RemoveInstances();
}

// If the view or its manager is gone, just the references are dropped. The list is empty
// afterwards, so calling this again does nothing.
void VeskModelProcessor::RemoveInstances() {
    ISketchView* view = m_owner ? m_owner->View() : nullptr;
    Vesk::Graphics::StandardObjectManager* manager = view ? view->ObjectManager() : nullptr;
    if (manager)
        for (const auto& node : m_instances)
            manager->RemoveNode(node.Get());
    m_instances.clear();
}

void VeskModelProcessor::BeginModel() {
    // The instances of the previous model would otherwise stay in the view as ghosts of
    // every earlier sketch.
    RemoveInstances();
    // A root that was not detached is released here, together with the processor's hold on its
    // meshes.
    m_root = new Vesk::Graphics::GroupNode();
    m_root->World(new Vesk::Graphics::ARenderList(nullptr, false));
}

// Objects get no node of their own. Whatever the depth, AddMesh() puts its nodes directly under
// m_root.
void VeskModelProcessor::BeginObject(const std::int64_t&) {
    ++m_depth;
}

void VeskModelProcessor::EndObject() {
    --m_depth;
}

void VeskModelProcessor::EndModel() {}

// No texture file is written, so there is no name to return; ConvertEffect() uploads the image
// from the effect definition instead.
std::wstring VeskModelProcessor::AddTextureFile(const wchar_t*, const std::shared_ptr<IImage>&,
                                                int) {
    return std::wstring();
}

// The processor gives up its own reference, so a second call returns null, and meshes added before
// the next BeginModel() are ignored.
AutoPtr<Vesk::Graphics::GroupNode> VeskModelProcessor::DetachNode() {
    AutoPtr<Vesk::Graphics::GroupNode> root = m_root;
    m_root.Reset();
    return root;
}

void VeskModelProcessor::AddMesh(ObjectLOD, const TriangleMesh* mesh,
                                 const EffectDefinition* material) {
    // With zero vertices, the size comparisons in MeshToSff() would take absent normals, texture
    // coordinates and colours for present ones, so an empty mesh has to stop here.
    if (!mesh || mesh->positions.size() == 0)
        return;
    MeshToSff(material, mesh, m_modelName);
}

// Builds a geometry node in memory and adds it to the root; no file is written and the name
// argument is unused.
void VeskModelProcessor::MeshToSff(const EffectDefinition* definition, const TriangleMesh* mesh,
                                   const std::wstring&) {
    ISketchView* view = m_owner ? m_owner->View() : nullptr;
    if (!view || !m_root)
        return;
    // ConvertEffect() runs while this lock is held. It must not take NodeLock() itself, since a
    // std::mutex cannot be locked twice by the same thread.
    std::lock_guard<std::mutex> lock(NodeLock());
    Vesk::Devices::AVirtualDevice* device = view->Device();
    const std::uint32_t count = mesh->positions.size();
    // An attribute is used when it has exactly one value per vertex. A shorter array is left out
    // instead of being read past its end in the loop below.
    const bool normals = mesh->normals.size() == count;
    const bool texCoords = mesh->texCoords[0].size() == count;
    const bool colors = mesh->colors.size() == count;
    std::uint32_t bits = Vesk::Devices::eBitPosition;
    if (normals)
        bits |= Vesk::Devices::eBitNormal;
    if (texCoords)
        bits |= Vesk::Devices::eBitTexCoord0;
    if (colors)
        bits |= Vesk::Devices::eBitColor;
    // With a device, the vertex format comes from its cache; otherwise the builder is given the
    // bare attribute bits.
    AutoPtr<Vesk::Devices::AVertexFormat> format =
        device ? device->Caches().VertexFormats().Acquire(bits) : nullptr;
    std::unique_ptr<Vesk::Devices::VertexBufferBuilder> builder =
        format ? std::make_unique<Vesk::Devices::VertexBufferBuilder>(format, count)
               : std::make_unique<Vesk::Devices::VertexBufferBuilder>(bits, count);
    Vesk::Objects::SBox3 box;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Whatever height the generator gave it, the vertex hovers above the terrain.
        Vec<3, double> p(mesh->positions[i][0], mesh->positions[i][1], 0.0);
        // The elevation lookup works on p in place, so the hover has to be added after it, and
        // before the change from tile to scene coordinates.
        view->FindElevation(p);
        p[2] += kHover;
        const Vec<3, float> s = view->TileToScene(p);
        const Vesk::vec3<float> v(s[0], s[1], s[2]);
        builder->AddPosition(v);
        // The box collects scene coordinates, hover included, and becomes the mesh's model box.
        box.Add(v);
        if (normals)
            builder->Normal(
                Vesk::vec3<float>(mesh->normals[i][0], mesh->normals[i][1], mesh->normals[i][2]));
        if (texCoords)
            builder->TexCoord(Vesk::vec2<float>(static_cast<float>(mesh->texCoords[0][i][0]),
                                                static_cast<float>(mesh->texCoords[0][i][1])));
        if (colors) {
            const Color4B& c = mesh->colors[i];
            // Packs RGBA bytes as 0xAARRGGBB: (255, 128, 0, 255) becomes 0xFFFF8000. The casts
            // come first because shifting a promoted byte by 24 could run into the sign bit of an
            // int.
            builder->Color(static_cast<std::uint32_t>(c[3]) << 24 |
                           static_cast<std::uint32_t>(c[0]) << 16 |
                           static_cast<std::uint32_t>(c[1]) << 8 | c[2]);
        }
    }
    Vesk::Devices::IndexBufferBuilder indices(mesh->indices.size());
    // The vertices were added in mesh order, so the indices carry over unchanged.
    for (std::uint32_t i = 0; i < mesh->indices.size(); ++i)
        indices.Add(mesh->indices[i]);
    AutoPtr<Vesk::Devices::AVertexBuffer> vb = builder->Build(device, 0, 0, 4);
    AutoPtr<Vesk::Devices::AIndexBuffer> ib = indices.Build(device, false, 0, 0, 4);
    AutoPtr<Vesk::Devices::SimpleMesh> simple(
        new Vesk::Devices::SimpleMesh(Vesk::Objects::eTriangleList, vb, ib));
    simple->ModelBox(box);
    AutoPtr<Vesk::Graphics::GeometryNode> node(new Vesk::Graphics::GeometryNode());
    node->RenderGeometry(simple.Get());
    AutoPtr<Vesk::Devices::EffectInstance> effect = ConvertEffect(mesh, definition);
    node->EffectInst(effect.Get());
    m_root->AddChild(node.Get());
}

// Picks the first effect that fits: a built-in one of the view, then a solid or textured one for
// texture coordinates, then the stock effects for vertex colours and for normals. A mesh with both
// texture coordinates and colours therefore gets the solid effect. Null means that nothing fitted,
// and MeshToSff() passes it on to the node.
AutoPtr<Vesk::Devices::EffectInstance>
VeskModelProcessor::ConvertEffect(const TriangleMesh* mesh, const EffectDefinition* definition) {
    ISketchView* view = m_owner ? m_owner->View() : nullptr;
    Vesk::Devices::AVirtualDevice* device = view ? view->Device() : nullptr;
    if (!device)
        return nullptr;
    const std::uint32_t count = mesh->positions.size();
    const std::wstring effectId = definition ? definition->effectID : std::wstring();
    const bool builtIn = BuiltInStyles::IsEffect(effectId);
    if (builtIn) {
        AutoPtr<Vesk::Devices::IRenderEffect> effect = view->CreateBuiltInEffect(effectId);
        if (effect) {
            AutoPtr<Vesk::Devices::EffectInstance> instance(effect->NewInstance());
            if (instance && definition)
                ApplyStyleColors(instance.Get(), *definition);
            return instance;
        }
        // Only the water is a resource of its own; the other built-in ids name materials that
        // are assembled from the definition, so the mesh's own rows below build them, in the
        // style's colours (a sketch fill would otherwise lose its colour).
        if (BuiltInStyles::IsWaterEffect(effectId))
            return nullptr;
    }
    if (mesh->texCoords[0].size() == count) {
        AutoPtr<Vesk::Devices::SolidEffect> solid(new Vesk::Devices::SolidEffect(device));
        AutoPtr<Vesk::Devices::EffectInstance> instance(solid->NewInstance());
        auto* solidInstance = dynamic_cast<Vesk::Devices::SolidEffectInstance*>(instance.Get());
        if (!solidInstance)
            return instance;
        AutoPtr<Vesk::Devices::ASimpleTexture> texture;
        // An image in the definition wins over a file named by the effect id, and just the first
        // texture is looked at. A built-in id that fell through from above is a style and not a
        // file, so it is not looked up.
        if (definition && !definition->textures.empty() && definition->textures[0].image) {
            texture = view->UploadMipmapTexture(definition->textures[0].image);
        } else if (!effectId.empty() && !builtIn) {
            // The effect id names a file of the assets: one plain name, never a path that
            // could reach outside the folder.
            if (IsPlainFileName(effectId)) {
                const std::wstring file = m_resourcePath + L"/assets/" + effectId;
                texture = device->Caches().Textures().Acquire(Vesk::Objects::Intern(file), 0, -1, 0,
                                                              view->IsUsingDX9() ? kFormatBGRA
                                                                                 : kFormatRGBA);
            } else {
                ORV_LOG_WARN("Texture name is not a plain file name of the assets: " << effectId);
            }
        }
        // The diffuse colour is the fallback when no texture came out, for example after a
        // rejected file name.
        if (texture)
            solidInstance->Texture(new Vesk::Devices::TextureInstance(texture));
        else if (definition)
            solidInstance->Color(Rgb(definition->diffuseColor));
        return instance;
    }
    // Vertex colours win over normals, and the definition's colours are not applied to them.
    if (mesh->colors.size() == count) {
        AutoPtr<Vesk::Devices::IRenderEffect> stock =
            device->Caches().Effects().AcquireStock(L"Stock_VertexColor");
        return stock ? AutoPtr<Vesk::Devices::EffectInstance>(stock->NewInstance()) : nullptr;
    }
    if (mesh->normals.size() == count) {
        AutoPtr<Vesk::Devices::IRenderEffect> stock =
            device->Caches().Effects().AcquireStock(L"Stock_BasicMaterial");
        if (!stock)
            return nullptr;
        AutoPtr<Vesk::Devices::EffectInstance> instance(stock->NewInstance());
        if (instance && definition)
            ApplyStyleColors(instance.Get(), *definition);
        return instance;
    }
    ORV_LOG_WARN("Mesh without normals, but with shaded material, Vesk will not like it.");
    return nullptr;
}

// Places a referenced model in the view after a chain of checks: a usable name, a view, a position
// inside the city and a file that resolves. The hide model is a valid name that asks for no
// instance, so it leaves without a warning.
void VeskModelProcessor::AddInstanceMesh(ObjectLOD, const Mat<4, double>& placement,
                                         const wchar_t* modelName) {
    if (!modelName || !*modelName) {
        ORV_LOG_WARN("Bad code. Want to load a file with empty file path");
        return;
    }
    const std::wstring name(modelName);
    if (BuiltInStyles::IsHideModel(name))
        return;
    ISketchView* view = m_owner ? m_owner->View() : nullptr;
    if (!view || !m_owner)
        return;
    std::lock_guard<std::mutex> lock(NodeLock());
    const BBox<2, double>& extent = m_owner->CityExtent();
    const double x = placement(3, 0), y = placement(3, 1);
    // Written as the negation of "inside", so that a NaN coordinate, for which every comparison is
    // false, is rejected too. Points on the border are inside.
    if (!extent.isValid() || !(x >= extent.minimum()[0] && x <= extent.maximum()[0] &&
                               y >= extent.minimum()[1] && y <= extent.maximum()[1]))
        return;
    Vesk::Objects::ADevMatrix matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = static_cast<float>(placement(r, c));
    const Vec<3, double>& origin = m_owner->CityOrigin();
    // The translation sits in row 3 and replaces what the loop above copied. The origin is
    // subtracted in double before the cast, because floats near 5400000 are 0.5 apart: an offset
    // of 0.3 would be lost there but survives as a small number.
    for (int c = 0; c < 3; ++c)
        matrix[3][c] = static_cast<float>(placement(3, c) - origin[c]);
    std::wstring resolved;
    m_resolver.resolve(resolved, name, nullptr);
    if (resolved.empty()) {
        ORV_LOG_WARN("Could not resolve instance reference " << name << ".");
        return;
    }
    const std::size_t dot = resolved.find_last_of(L'.');
    // Lower case lets ".SFF" pass as well. Another extension is just reported, and loading is
    // still tried.
    const std::wstring extension = dot == std::wstring::npos ? L"" : Lower(resolved.substr(dot));
    if (!BuiltInStyles::IsInstanceModel(name) && extension != L".sff")
        ORV_LOG_WARN("Unexpected type of model encoutered: " << name);
    AutoPtr<Vesk::Graphics::ARenderList> model = view->GetInstancedModel(resolved);
    if (!model) {
        ORV_LOG_WARN("Failed to load instance model :" << name);
        return;
    }
    AutoPtr<Vesk::Graphics::GroupNode> node(new Vesk::Graphics::GroupNode());
    // The model's render list becomes the node's world, and the node adds the placement matrix to
    // it.
    node->World(model.Get());
    node->WorldMatrix(new Vesk::Objects::SharedMatrix(matrix));
    // The node is recorded only when a manager took it, so RemoveInstances() takes out what was
    // added here.
    if (Vesk::Graphics::StandardObjectManager* manager = view->ObjectManager()) {
        manager->AddNode(node.Get());
        m_instances.push_back(AutoPtr<Vesk::Graphics::ARenderNode>(node.Get()));
    }
}

} // namespace orv
