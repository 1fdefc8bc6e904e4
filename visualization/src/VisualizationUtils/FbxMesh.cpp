/*
 * Loads a model file on demand and places it in a scene under one group node. Handles copied from
 * each other share one FbxMeshPriv, which holds the settings, the nodes and the file's own axes.
 * getRenderNode loads once; after that the placement setters only lead to a new group matrix in
 * updateScene, while winding and blend mode are changed in the meshes and materials themselves.
 * FbxMeshCache at the end hands out meshes by path under a lock and puts a reused one back to its
 * default placement.
 */
#include "svvisual/VisualizationUtils/FbxMesh.h"

#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "Vesk/RenderList.h"
#include "Vesk/StockEffects.h"
#include "svcore/files/File.h"
#include "svcore/images/ImageUtil.h"
#include "svfbx/FBXLoader.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;

// State shared by copied handles; it goes away with the last of them.
class FbxMeshPriv {
public:
    explicit FbxMeshPriv(const std::wstring& path) : fileName(path) {}
    // Embedded-media folders go with the model itself, not with one of its handles.
    ~FbxMeshPriv() {
        for (const std::wstring& folder : foldersToDelete)
            File::DeleteFolder(folder, true);
    }

    // Says that loading was tried, not that it worked; after a failure groupNode is still null.
    bool loaded = false;
    AutoPtr<vg::GroupNode> groupNode;
    std::vector<AutoPtr<vg::GeometryNode>> nodes;
    Vec<3, float> translation{0.0f, 0.0f, 0.0f};
    Vec<3, float> scaling{1.0f, 1.0f, 1.0f};
    Vec<3, float> rotation{0.0f, 0.0f, 0.0f};
    std::wstring fileName;
    bool flipYZ = false;
    bool invertAxisSign = false;
    bool invertWindingOrder = false;
    OverrideTextureBlendMode overrideTextureBlendMode = OverrideOriginal;
    // The blend mode read from each material before an override was written to it, keyed by the
    // instance. The nodes hold the materials these pointers refer to.
    std::map<vd::BasicMaterialEffectInstance*, int> savedBlendModes;
    // Also the default given to the loaders, which matters when a file doesn't state its up axis.
    int upAxis = FBXLoaderVis::ZAxis;
    int upSign = 1;
    bool leftHanded = false;
    AnchorType anchorType = LocalOrigin;
    // Box of the nodes in the file's own axes, before the group matrix. updateScene turns it to
    // z-up to find the anchor.
    Vesk::Objects::SBox3 bounds;
    std::set<std::wstring> foldersToDelete;
};

namespace {

// Null when the node has no effect or one of another kind; callers skip such nodes.
vd::BasicMaterialEffectInstance* BasicMaterial(vg::GeometryNode& node) {
    return dynamic_cast<vd::BasicMaterialEffectInstance*>(node.EffectInst());
}

// The axis matrix: the file's up axis (with its sign) becomes +z by a rotation, and a
// left-handed file is mirrored in the remaining horizontal axis.
ADevMatrix AxisMatrix(int a, float s, float h) {
    ADevMatrix e;
    // Clears everything but the last diagonal element, which is 1. The branches below then fill in
    // one entry per axis.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e.m[r][c] = r == c && r == 3 ? 1.0f : 0.0f;
    // Row i is the image of the file's axis i.
    if (a == 1) { // (x, y, z) -> (x, -h s z, s y)
        // With s = h = 1 the up vector (0, 1, 0) becomes (0, 0, 1) and (0, 0, 1) becomes (0, -1,
        // 0). In all three branches the determinant is h, so only h = -1 mirrors and a negative s
        // alone is still a rotation.
        e.m[0][0] = 1;
        e.m[1][2] = s;
        e.m[2][1] = -h * s;
    } else if (a == 0) { // (x, y, z) -> (-s z, h y, s x)
        e.m[0][2] = s;
        e.m[1][1] = h;
        e.m[2][0] = -s;
    } else { // (x, y, z) -> (x, h s y, s z)
        e.m[0][0] = 1;
        e.m[1][1] = h * s;
        e.m[2][2] = s;
    }
    return e;
}

} // namespace

FbxMesh::FbxMesh(const std::wstring& path) : m_priv(std::make_shared<FbxMeshPriv>(path)) {}
// Copies the pointer, not the state: a setter called on the copy also changes the original.
FbxMesh::FbxMesh(const FbxMesh& other) = default;
FbxMesh& FbxMesh::operator=(const FbxMesh& other) = default;
FbxMesh::~FbxMesh() = default;

void FbxMesh::GetExtensions(IEnumerate<const wchar_t*>& sink) {
    static const wchar_t* const kExtensions[] = {L".fbx", L".3ds", L".obj", L".dae", L".dxf"};
    // The sink ends the listing early by returning false.
    for (const wchar_t* e : kExtensions)
        if (!sink.Enumerate(e))
            return;
}

const wchar_t* FbxMesh::getFilename() const {
    return m_priv->fileName.c_str();
}
AnchorType FbxMesh::getAnchorType() const {
    return m_priv->anchorType;
}
Vec<3, float> FbxMesh::getTranslation() const {
    return m_priv->translation;
}
Vec<3, float> FbxMesh::getScaling() const {
    return m_priv->scaling;
}
Vec<3, float> FbxMesh::getRotation() const {
    return m_priv->rotation;
}
OverrideTextureBlendMode FbxMesh::getOverrideTextureBlendMode() const {
    return m_priv->overrideTextureBlendMode;
}
bool FbxMesh::getInvertWindingOrder() const {
    return m_priv->invertWindingOrder;
}
bool FbxMesh::getFlipYZ() const {
    return m_priv->flipYZ;
}
bool FbxMesh::getInvertAxisSign() const {
    return m_priv->invertAxisSign;
}

void FbxMesh::setAnchorType(AnchorType anchor) {
    if (anchor == m_priv->anchorType)
        return;
    m_priv->anchorType = anchor;
    // Before the model is loaded this does nothing but keep the setting; getRenderNode applies it
    // at the end of loading. That goes for the other placement setters too.
    updateScene();
}

void FbxMesh::setFlipYZ(bool flip) {
    if (flip == m_priv->flipYZ)
        return;
    m_priv->flipYZ = flip;
    updateScene();
}

void FbxMesh::setInvertAxisSign(bool invert) {
    if (invert == m_priv->invertAxisSign)
        return;
    m_priv->invertAxisSign = invert;
    updateScene();
}

void FbxMesh::setTranslation(const Vec<3, float>& translation) {
    m_priv->translation = translation;
    updateScene();
}

void FbxMesh::setScaling(const Vec<3, float>& scaling) {
    m_priv->scaling = scaling;
    updateScene();
}

void FbxMesh::setRotation(const Vec<3, float>& rotation) {
    m_priv->rotation = rotation;
    updateScene();
}

void FbxMesh::setInvertWindingOrder(bool invert) {
    // The winding is changed in the meshes, so they must be loaded first. Otherwise the flag would
    // be set with no mesh inverted, and a later call with the same value would return early.
    getRenderNode();
    // InvertOrientation is a toggle, so repeating the same value must not reach the loop.
    if (invert == m_priv->invertWindingOrder)
        return;
    m_priv->invertWindingOrder = invert;
    for (const AutoPtr<vg::GeometryNode>& node : m_priv->nodes)
        if (vd::SimpleMesh* mesh = node->RenderGeometry())
            VeskGeometryUtil::InvertOrientation(*mesh);
}

void FbxMesh::setOverrideTextureBlendMode(OverrideTextureBlendMode mode) {
    // As with the winding, the materials must exist before the mode is recorded as set.
    getRenderNode();
    if (mode == m_priv->overrideTextureBlendMode)
        return;
    m_priv->overrideTextureBlendMode = mode;
    // Nodes share material instances: each instance is recorded and switched once, or its
    // second visit would record the mode the first one had just set.
    std::set<vd::BasicMaterialEffectInstance*> done;
    for (const AutoPtr<vg::GeometryNode>& node : m_priv->nodes) {
        vd::BasicMaterialEffectInstance* material = BasicMaterial(*node);
        // insert reports false in second for a material already handled in this call. Materials
        // without a base texture have no texture blend to override.
        if (!material || !material->BaseTexture() || !done.insert(material).second)
            continue;
        if (mode != OverrideOriginal) {
            m_priv->savedBlendModes[material] = material->BaseTextureBlendMode();
            material->BaseTextureBlendMode(mode == OverrideModulate ? 0 : 1);
        } else {
            // Back to the file's look: write the recorded mode, and leave materials without a
            // record alone.
            auto saved = m_priv->savedBlendModes.find(material);
            if (saved != m_priv->savedBlendModes.end())
                material->BaseTextureBlendMode(saved->second);
        }
    }
}

// Loads at the first call and returns the same group afterwards, or null if the file gave no
// nodes. It is const because the state it fills is behind m_priv.
vg::ARenderNode* FbxMesh::getRenderNode() const {
    FbxMeshPriv& p = *m_priv;
    if (p.loaded)
        return p.groupNode.Get();
    // Set before the work starts, so a file that can't be read isn't tried again at every call.
    p.loaded = true;

    const std::wstring folder = File::PathName(p.fileName);
    // For models/tree.fbx these are models/embededresource.fbm and models/tree.fbm.
    const std::wstring media[2] = {
        File::ConcatPaths(folder.empty() ? L"." : folder, L"embededresource.fbm"),
        File::ReplaceExtensionName(p.fileName, L".fbm")};
    // This has to come before loading. Only folders that don't exist yet are noted for deletion,
    // so one that was already beside the model is kept when the state is destroyed.
    for (const std::wstring& m : media)
        if (!File::Exists(m))
            p.foldersToDelete.insert(m);

    // Stays false unless the first loader gives at least one basic material with an effect other
    // than the default one. Without that, the nodes are taken from the second loader.
    bool keep = false;
    if (File::GetExtensionName(p.fileName, true) == L".fbx") {
        FBXLoaderVis::UpAxis axis = FBXLoaderVis::UpAxis(p.upAxis);
        if (FBXLoaderVis::Load(p.nodes, axis, p.upSign, p.leftHanded, p.fileName, true)) {
            p.upAxis = axis;
            // Without a default effect to compare with, any basic material is enough.
            vd::EffectInstance* def = FBXLoaderVis::GetDefaultEffect();
            for (const AutoPtr<vg::GeometryNode>& node : p.nodes) {
                vd::BasicMaterialEffectInstance* material = BasicMaterial(*node);
                if (material && (!def || material->Effect() != def->Effect())) {
                    keep = true;
                    break;
                }
            }
        }
    }
    if (!keep) {
        // The fallback replaces what the first loader gave, never adds to it.
        p.nodes.clear();
        // Starts from the stored axis, which the first loader may have changed if it read the file
        // but its nodes were not kept.
        FBXLoader::UpAxis axis = FBXLoader::UpAxis(p.upAxis);
        if (FBXLoader::Load(p.nodes, axis, p.upSign, p.leftHanded, p.fileName, true))
            p.upAxis = axis;
    }
    if (p.nodes.empty())
        return nullptr;

    p.groupNode = new vg::GroupNode;
    p.groupNode->World(AutoPtr<Vesk::Objects::IWorld>(new vg::ARenderList).Get());
    p.groupNode->WorldMatrix(
        AutoPtr<Vesk::Objects::SharedMatrix>(new Vesk::Objects::SharedMatrix).Get());
    // The boxes are collected here because updateScene, called after the loop, needs the complete
    // bounds to place the anchor.
    for (const AutoPtr<vg::GeometryNode>& node : p.nodes) {
        p.bounds.Add(node->WorldBox());
        p.groupNode->AddChild(node.Get());
        vd::BasicMaterialEffectInstance* material = BasicMaterial(*node);
        if (material && material->BaseTexture())
            material->AmbientColor(Vesk::vec3<float>(0.7f, 0.7f, 0.7f));
    }
    updateScene();
    return p.groupNode.Get();
}

// Works out the group matrix afresh from the stored settings, so the order in which setters were
// called doesn't matter and nothing adds up over repeated calls.
void FbxMesh::updateScene() const {
    FbxMeshPriv& p = *m_priv;
    if (!p.groupNode)
        return;
    int a = p.upAxis;
    // Swaps y-up and z-up; a file with x up is not affected.
    if (p.flipYZ)
        a = a == 1 ? 2 : a == 2 ? 1 : a;
    float s = float(p.upSign < 0 ? -1 : 1);
    float h = p.leftHanded ? -1.0f : 1.0f;
    // Both signs change, so h * s stays the same. For y-up and z-up files the horizontal
    // coordinates therefore stay and just the height is negated, which is a mirror.
    if (p.invertAxisSign) {
        s = -s;
        h = -h;
    }
    const ADevMatrix e = AxisMatrix(a, s, h);
    // The anchor is chosen after the turn to z-up, so that "bottom" means the lowest z whatever
    // axis the file uses.
    const Vesk::Objects::SBox3 box = p.bounds.TransformAndRebox(e);
    Vesk::vec3<float> anchor(0, 0, 0);
    // An empty box has no usable centre or corner, so the model then stays at its own origin. For
    // a box from (0, 0, 0) to (4, 2, 10), Center2D gives (2, 1, 0) and Center3D gives (2, 1, 5).
    if (!box.IsEmpty()) {
        const Vesk::vec3<float> c = box.Center();
        switch (p.anchorType) {
        case Center2D:
            anchor = Vesk::vec3<float>(c.x, c.y, box.Min().z);
            break;
        case Center3D:
            anchor = c;
            break;
        case LowerLeftFront:
            anchor = box.Min();
            break;
        default:
            break;
        }
    }
    const float toRad = 0.017453292f;
    // The leftmost matrix acts first: turn to z-up, move the anchor to the origin, scale, rotate
    // about x, y and z, then translate. Scaling and rotation therefore leave the anchor where it
    // is. Angles are in degrees; the angle about z and the z translation are negated.
    const ADevMatrix w =
        e * ADevMatrix::Translation(-anchor.x, -anchor.y, -anchor.z) *
        ADevMatrix::Scaling(p.scaling[0], p.scaling[1], p.scaling[2]) *
        ADevMatrix::Rotation(Vesk::vec3<float>(1, 0, 0), p.rotation[0] * toRad) *
        ADevMatrix::Rotation(Vesk::vec3<float>(0, 1, 0), p.rotation[1] * toRad) *
        ADevMatrix::Rotation(Vesk::vec3<float>(0, 0, 1), -p.rotation[2] * toRad) *
        ADevMatrix::Translation(p.translation[0], p.translation[1], -p.translation[2]);
    p.groupNode->WorldMatrix(
        AutoPtr<Vesk::Objects::SharedMatrix>(new Vesk::Objects::SharedMatrix(w)).Get());
    // The group's box was computed for the former matrix. Clearing the flag marks it out of date,
    // which getBounds relies on.
    p.groupNode->SetFlags(vg::eNodeBoxValid, false);
}

BBox<3, double> FbxMesh::getBounds() {
    const double inf = std::numeric_limits<double>::infinity();
    BBox<3, double> out;
    // Minimum above maximum means an empty box. It is returned as such when no model could be
    // loaded, and adding it to another box by minimum and maximum changes nothing.
    out.minimum() = Vec<3, double>(inf, inf, inf);
    out.maximum() = Vec<3, double>(-inf, -inf, -inf);
    if (!getRenderNode())
        return out;
    updateScene();
    const BBox<3, float> b = ORV2Vesk::ToBBox3f(m_priv->groupNode->WorldBox());
    for (int i = 0; i < 3; ++i) {
        out.minimum()[i] = b.minimum()[i];
        out.maximum()[i] = b.maximum()[i];
    }
    return out;
}

// Gives a second side to meshes whose base texture isn't opaque, such as leaves on flat cards.
// Solid meshes keep their triangle count.
void FbxMesh::addBillboardBackFaces() {
    getRenderNode();
    for (const AutoPtr<vg::GeometryNode>& node : m_priv->nodes) {
        vd::BasicMaterialEffectInstance* material = BasicMaterial(*node);
        vd::TextureInstance* ti = material ? material->BaseTexture() : nullptr;
        auto* texture = ti ? dynamic_cast<vd::ASimpleTexture*>(ti->Raster().Get()) : nullptr;
        if (!texture || !node->RenderGeometry())
            continue;
        std::shared_ptr<IImage> image;
        // A texture with access flags is read back from the device; otherwise its image is loaded
        // again from the file name. If neither gives an image, the mesh is left alone.
        if (texture->AccessFlags() != 0)
            image = VeskImageUtil::TextureReadBack(texture);
        else if (!texture->FileName().IsEmpty())
            image = VeskImageUtil::LoadImageW(texture->FileName().Str(), VeskImageUtil::DX10);
        if (image && ImageUtil::ComputeAlphaHint(*image) != ImageUtil::AlphaOpaque)
            VeskGeometryUtil::AddBackFaces(*node->RenderGeometry());
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

struct CacheEntry {
    std::shared_ptr<FbxMesh> mesh;
    // The file's modification time when the mesh was cached, as text. It is compared for equality
    // only, so an older file also counts as changed.
    std::wstring modified;
};

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, CacheEntry>& CacheMap() {
    static std::map<std::wstring, CacheEntry> map;
    return map;
}

} // namespace

// A hit needs the same path and an unchanged file time. The lock is held throughout, resets
// included, so two callers can't create separate meshes for one path.
std::shared_ptr<FbxMesh> FbxMeshCache::Get(const wchar_t* path, bool create) {
    std::lock_guard<std::mutex> lock(CacheLock());
    const std::wstring key = path ? path : L"";
    const std::wstring t = File::LastModifiedDateTime(key);
    auto& map = CacheMap();
    auto found = map.find(key);
    if (found != map.end() && found->second.modified == t) {
        // The mesh is shared with earlier callers: the resets below move it for them as well, and
        // later changes by one are seen by all.
        FbxMesh& m = *found->second.mesh;
        if (m.getAnchorType() != LocalOrigin)
            m.setAnchorType(LocalOrigin);
        m.setScaling(Vec<3, float>(1.0f, 1.0f, 1.0f));
        m.setTranslation(Vec<3, float>(0.0f, 0.0f, 0.0f));
        m.setRotation(Vec<3, float>(0.0f, 0.0f, 0.0f));
        if (m.getInvertAxisSign())
            m.setInvertAxisSign(false);
        // This calls getRenderNode, so a hit loads the file if nobody has needed the nodes yet.
        m.setInvertWindingOrder(false);
        if (m.getFlipYZ())
            m.setFlipYZ(false);
        return found->second.mesh;
    }
    // With create false a changed file also gives null, and the old entry stays in the map.
    if (!create)
        return nullptr;
    auto mesh = std::make_shared<FbxMesh>(key);
    // Replaces an outdated entry. Holders of the old mesh keep it alive through their own
    // pointers. The new one isn't loaded until something asks for its nodes.
    map[key] = CacheEntry{mesh, t};
    return mesh;
}

void FbxMeshCache::Clear() {
    std::lock_guard<std::mutex> lock(CacheLock());
    // Drops only the cache's own references; a mesh still in use elsewhere lives on, but the next
    // Get for its path makes a new one.
    CacheMap().clear();
}

} // namespace orv
