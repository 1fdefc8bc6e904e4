/*
 * Reads a model file with Assimp and copies what the loaders need into a ModelScene. Read loads
 * the file, takes unit and axes from the metadata of FBX files, then the materials, and last lets
 * Walker flatten the node tree into placed nodes with unshared triangle corners. The unit has to
 * be known before the walk, because it is scaled into the node matrices. Assimp's scene belongs to
 * the importer inside Read, so nothing in the result may point into it.
 */
#include "svfbx/ModelScene.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>
#include <cwctype>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {
namespace {

// On false, out is left as it was, so a caller can preset a default. The first entry with the key
// decides, even if its type is not a number.
bool MetaNumber(const aiMetadata* meta, const char* key, double& out) {
    if (!meta)
        return false;
    for (unsigned i = 0; i < meta->mNumProperties; ++i) {
        if (std::strcmp(meta->mKeys[i].C_Str(), key) != 0)
            continue;
        const aiMetadataEntry& e = meta->mValues[i];
        if (!e.mData)
            return false;
        switch (e.mType) {
        case AI_BOOL:
            out = *static_cast<const bool*>(e.mData) ? 1 : 0;
            return true;
        case AI_INT32:
            out = *static_cast<const int32_t*>(e.mData);
            return true;
        case AI_UINT64:
            out = double(*static_cast<const uint64_t*>(e.mData));
            return true;
        case AI_FLOAT:
            out = *static_cast<const float*>(e.mData);
            return true;
        case AI_DOUBLE:
            out = *static_cast<const double*>(e.mData);
            return true;
        default:
            return false;
        }
    }
    return false;
}

std::uint32_t AddressMode(aiTextureMapMode m) {
    switch (m) {
    case aiTextureMapMode_Clamp:
        return 3;
    case aiTextureMapMode_Mirror:
        return 2;
    case aiTextureMapMode_Decal:
        return 4;
    // Modes without a counterpart fall back to wrap.
    default:
        return 1;
    }
}

// A missing property leaves the default colour in place. The AI_MATKEY macros in the calls supply
// key, type and idx together.
void Color(const aiMaterial* m, const char* key, unsigned type, unsigned idx, float out[3]) {
    aiColor3D c;
    if (m->Get(key, type, idx, c) == AI_SUCCESS) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
    }
}

// Model files written on Windows may hold backslashes, which other systems do not take as
// separators.
std::wstring Slashes(std::wstring s) {
    for (wchar_t& c : s)
        if (c == L'\\')
            c = L'/';
    return s;
}

void ReadMaterial(const aiScene* scene, const aiMaterial* m, const std::wstring& folder,
                  ModelMaterial& out) {
    aiString name;
    if (m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
        out.name = A2W_SLOW(name.C_Str());
    out.isDefault = out.name == L"" AI_DEFAULT_MATERIAL_NAME;
    Color(m, AI_MATKEY_COLOR_DIFFUSE, out.diffuse);
    Color(m, AI_MATKEY_COLOR_AMBIENT, out.ambient);
    Color(m, AI_MATKEY_COLOR_SPECULAR, out.specular);
    Color(m, AI_MATKEY_COLOR_EMISSIVE, out.emissive);
    float f = 0;
    // Values out of range are ignored, not clamped: an opacity of 1.5 leaves 1.
    if (m->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS && f >= 0 && f <= 1)
        out.opacity = f;
    if (m->Get(AI_MATKEY_SHININESS, f) == AI_SUCCESS && f >= 0)
        out.shininess = f;
    if (m->GetTextureCount(aiTextureType_DIFFUSE) == 0)
        return;
    aiString path;
    aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr, nullptr, modes) !=
        AI_SUCCESS)
        return;
    out.hasTexture = true;
    ModelTexture& t = out.texture;
    t.addressU = AddressMode(modes[0]);
    t.addressV = AddressMode(modes[1]);
    if (const aiTexture* embedded = scene->GetEmbeddedTexture(path.C_Str())) {
        // Height 0 is Assimp's mark for a picture in a file format, and mWidth is then its size in
        // bytes.
        if (embedded->mHeight == 0) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(embedded->pcData);
            t.encoded.assign(bytes, bytes + embedded->mWidth);
            t.formatHint = embedded->achFormatHint;
        } else {
            t.width = embedded->mWidth;
            t.height = embedded->mHeight;
            // Assimp's texels are stored as b, g, r, a, one byte each, so the block is copied
            // unchanged; 2 by 3 pixels take 24 bytes.
            t.bgra.resize(std::size_t(t.width) * t.height * 4);
            std::memcpy(t.bgra.data(), embedded->pcData, t.bgra.size());
        }
        // A reference such as *0 is an index into the embedded pictures and no name, so the name
        // stays empty.
        if (path.C_Str()[0] != '*')
            t.name = Slashes(A2W_SLOW(embedded->mFilename.C_Str()));
        return;
    }
    t.name = Slashes(A2W_SLOW(path.C_Str()));
    t.path = File::IsAbsolute(t.name) ? t.name : File::ConcatPaths(folder, t.name);
}

// Row-vector form of a column-vector matrix, scaled by s after it.
void ToRowMatrix(const aiMatrix4x4& m, double s, double out[16]) {
    const ai_real* a = m[0];
    // Swapping the indices transposes the matrix. The first three columns are scaled, translation
    // included: an x translation of 250 with s = 0.01 puts 2.5 into out[12]. The fourth column
    // stays unscaled.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = double(a[c * 4 + r]) * (c < 3 ? s : 1);
}

struct Walker {
    const aiScene* scene;
    ModelReader::Rules rules;
    double scale;
    ModelScene& out;

    void Part(const aiMesh* mesh, ModelPart& part) {
        part.material = mesh->mMaterialIndex;
        const bool normals = mesh->HasNormals();
        const bool uvs = mesh->HasTextureCoords(0);
        auto corner = [&](unsigned v) {
            // An index past the vertices becomes vertex 0, so the triangle still gets three
            // corners and the arrays stay in step.
            if (v >= mesh->mNumVertices)
                v = 0;
            const aiVector3D& p = mesh->mVertices[v];
            part.positions.insert(part.positions.end(), {float(p.x), float(p.y), float(p.z)});
            if (normals) {
                const aiVector3D& n = mesh->mNormals[v];
                part.normals.insert(part.normals.end(), {float(n.x), float(n.y), float(n.z)});
            }
            if (uvs) {
                const aiVector3D& t = mesh->mTextureCoords[0][v];
                part.texcoords.insert(part.texcoords.end(), {float(t.x), float(t.y)});
            }
        };
        static const unsigned kQuad[6] = {0, 1, 2, 2, 3, 0};
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices == 3) {
                for (unsigned k = 0; k < 3; ++k)
                    corner(face.mIndices[k]);
            } else if (face.mNumIndices == 4 && rules == ModelReader::FbxRules) {
                // A face with indices 4, 5, 6, 7 gives corners 4, 5, 6 and 6, 7, 4.
                for (unsigned k : kQuad)
                    corner(face.mIndices[k]);
            } else {
                // With TriangulateAll, what is left here is points and lines. A mesh used by two
                // nodes is read twice, so its skipped faces count twice.
                ++out.skippedPolygons;
            }
        }
    }

    void Visit(const aiNode* node, const aiMatrix4x4& parent) {
        // Assimp's matrices act on column vectors, so the parent stands on the left.
        const aiMatrix4x4 world = parent * node->mTransformation;
        if (node->mNumMeshes > 0) {
            ModelNode n;
            n.name = A2W_SLOW(node->mName.C_Str());
            ToRowMatrix(world, scale, n.matrix);
            for (unsigned i = 0; i < node->mNumMeshes; ++i) {
                if (node->mMeshes[i] >= scene->mNumMeshes)
                    continue;
                ModelPart part;
                Part(scene->mMeshes[node->mMeshes[i]], part);
                if (part.cornerCount() > 0)
                    n.parts.push_back(std::move(part));
            }
            // The node is kept even when none of its parts has a corner; ModelNodeBuilder passes
            // over such nodes.
            out.nodes.push_back(std::move(n));
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            Visit(node->mChildren[i], world);
    }
};

void ReadAxes(const aiScene* scene, ModelScene& out) {
    const aiMetadata* meta = scene->mMetaData;
    double unit = 0;
    if (MetaNumber(meta, "UnitScaleFactor", unit) && unit > 0) {
        out.fileUnitCentimetres = unit;
        // The factor is in centimetres: 2.54, an inch, gives 0.0254 metres.
        out.unitScale = unit / 100.0;
    }
    // Missing entries keep these values: y up, z front, x to the side, all positive. That is
    // right-handed, as x cross y is z.
    double up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    const bool haveUp = MetaNumber(meta, "UpAxis", up);
    MetaNumber(meta, "UpAxisSign", upSign);
    MetaNumber(meta, "FrontAxis", front);
    MetaNumber(meta, "FrontAxisSign", frontSign);
    MetaNumber(meta, "CoordAxis", coord);
    MetaNumber(meta, "CoordAxisSign", coordSign);
    if (!haveUp)
        return;
    if (up < 0 || up > 2 || up != int(up)) {
        ORV_LOG_WARN(L"unexpected up-axis enum value");
        return;
    }
    out.axesFromFile = true;
    out.upAxis = int(up);
    out.upSign = upSign < 0 ? -1 : 1;
    // Right-handed when coord x up = front, each with its sign.
    double c[3] = {0, 0, 0}, u[3] = {0, 0, 0}, f[3] = {0, 0, 0};
    // An axis out of range leaves its vector zero; the product is then 0 and counts as
    // right-handed.
    if (coord >= 0 && coord <= 2)
        c[int(coord)] = coordSign < 0 ? -1 : 1;
    u[out.upAxis] = out.upSign;
    if (front >= 0 && front <= 2)
        f[int(front)] = frontSign < 0 ? -1 : 1;
    const double cross[3] = {c[1] * u[2] - c[2] * u[1], c[2] * u[0] - c[0] * u[2],
                             c[0] * u[1] - c[1] * u[0]};
    // With the presets the product is 1; a front sign of -1 makes it -1, so the file is
    // left-handed.
    out.leftHanded = cross[0] * f[0] + cross[1] * f[1] + cross[2] * f[2] < 0;
}

} // namespace

bool ModelReader::IsFbx(const std::wstring& path) {
    return File::GetExtensionName(path, true) == L".fbx";
}

bool ModelReader::Read(const std::wstring& path, Rules rules, ModelScene& out,
                       std::wstring* error) {
    // After a failed read the caller finds an empty scene, not the former content.
    out = ModelScene();
    Assimp::Importer importer;
    // Pivots folded into the nodes: the nodes are what the file places.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    unsigned flags = 0;
    if (rules == TriangulateAll)
        flags |= aiProcess_Triangulate;
    const aiScene* scene = importer.ReadFile(W2A_SLOW(path), flags);
    if (!scene || !scene->mRootNode) {
        if (error)
            *error = A2W_SLOW(importer.GetErrorString());
        return false;
    }
    if (IsFbx(path))
        ReadAxes(scene, out);
    const std::wstring folder = File::PathName(Slashes(path));
    out.materials.resize(scene->mNumMaterials);
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        ReadMaterial(scene, scene->mMaterials[i], folder.empty() ? L"." : folder, out.materials[i]);
    Walker walker{scene, rules, out.unitScale, out};
    walker.Visit(scene->mRootNode, aiMatrix4x4());
    return true;
}

} // namespace orv
