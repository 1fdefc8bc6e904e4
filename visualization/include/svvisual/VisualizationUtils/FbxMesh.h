#pragma once

#include <memory>
#include <string>

#include "Vesk/SceneNodes.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/runtime/Enumerate.h"
#include "svdata/AnchorType.h"
#include "svvisual/SvVisualExport.h"

class sff_writer;

namespace orv {

// Texture blending of an imported model's materials.
enum OverrideTextureBlendMode {
    OverrideOriginal = 0, // each material's own ("Original")
    OverrideModulate = 1, // "Modulate"
    OverrideDecal = 2,    // "Decal"
};

class FbxMeshPriv;

// One 3D model file (FBX, 3DS, OBJ, DAE or DXF) opened for display and conversion. Loaded on
// the first request for its render node; the import settings (anchor, scale, rotation,
// translation, axis swaps, winding, texture blending) apply to the loaded nodes. Copies share
// one model. Not for use by two threads at once.
class SVVISUAL_EXPORT FbxMesh {
public:
    explicit FbxMesh(const std::wstring& path);
    FbxMesh(const FbxMesh& other);
    FbxMesh& operator=(const FbxMesh& other);
    virtual ~FbxMesh();

    // ".fbx", ".3ds", ".obj", ".dae", ".dxf", until the sink refuses one.
    static void GetExtensions(IEnumerate<const wchar_t*>& sink);

    const wchar_t* getFilename() const;
    AnchorType getAnchorType() const;
    Vec<3, float> getTranslation() const;
    Vec<3, float> getScaling() const;
    Vec<3, float> getRotation() const;
    OverrideTextureBlendMode getOverrideTextureBlendMode() const;
    bool getInvertWindingOrder() const;
    bool getFlipYZ() const;
    bool getInvertAxisSign() const;

    void setAnchorType(AnchorType anchor);
    void setFlipYZ(bool flip);
    void setInvertAxisSign(bool invert);
    void setTranslation(const Vec<3, float>& translation);
    void setScaling(const Vec<3, float>& scaling);
    // Degrees about x, y and z.
    void setRotation(const Vec<3, float>& rotation);
    void setInvertWindingOrder(bool invert);
    void setOverrideTextureBlendMode(OverrideTextureBlendMode mode);

    // The model's group node, built on the first call; null when the file gave no node.
    Vesk::Graphics::ARenderNode* getRenderNode() const;
    // The box of the model with the import settings applied; empty without a render node.
    BBox<3, double> getBounds();
    // Back faces for nodes whose base texture has an alpha channel in use.
    void addBillboardBackFaces();

    // Writes the model, import settings applied, as an SFF model file with its textures
    // converted beside it. False when the model has no render node or the file cannot be
    // written (nothing is left behind then).
    bool createSffFile(const std::wstring& path, bool centre, bool preserveTextureFolders);

protected:
    void updateScene() const;

private:
    void writeNode(sff_writer& writer, Vesk::Graphics::GeometryNode& node, unsigned index,
                   const std::wstring& targetFolder, const std::wstring& sourceFolder,
                   const Vesk::Objects::ADevMatrix& model, bool overwrite, bool convertFormats,
                   bool powerOfTwo, unsigned maxSize, bool preserveFolders);
    void writeMaterial(sff_writer& writer, Vesk::Devices::EffectInstance& material,
                       const std::wstring& targetFolder, const std::wstring& sourceFolder,
                       bool overwrite, bool convertFormats, bool powerOfTwo, unsigned maxSize,
                       bool preserveFolders, Vesk::Objects::ADevMatrix& textureMatrix);
    void writeMesh(sff_writer& writer, Vesk::Devices::SimpleMesh& mesh,
                   const Vesk::Objects::ADevMatrix& world, unsigned index,
                   const Vesk::Objects::ADevMatrix& textureMatrix);
    static std::wstring convertTexture(const std::wstring& name, const std::wstring& sourceFolder,
                                       const std::wstring& targetFolder, bool overwrite,
                                       bool convertFormats, bool powerOfTwo, unsigned maxSize,
                                       bool preserveFolders);

    std::shared_ptr<FbxMeshPriv> m_priv;
};

// One model per file path, shared across the process while the file is unchanged.
class SVVISUAL_EXPORT FbxMeshCache {
public:
    // The cached model of path (import settings reset) while its file is unchanged; else a
    // new one when create is set, or an empty pointer.
    static std::shared_ptr<FbxMesh> Get(const wchar_t* path, bool create);
    static void Clear();
};

} // namespace orv
