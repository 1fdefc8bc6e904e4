/*
 * Builds an Assimp scene from an ExportScene and has the library write it as an ASCII FBX file.
 * Nodes refer to meshes, and meshes to materials, by index into flat lists that grow while classes
 * and objects are walked, so the lists go to the scene after the walk. Meshes with the same colour
 * and texture share a material. Everything handed to the aiScene is allocated with new or new[],
 * because the scene's destructor releases it that way.
 */
#include "AssimpFbxWriter.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <map>
#include <memory>
#include <tuple>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {
namespace {

// The material of a mesh as the file keeps it: colour and resolved texture path.
using MaterialKey = std::tuple<float, float, float, float, std::string>;

// The name is tried as it stands first, then under the search folders in their order, and the
// first existing file wins. An empty result means no texture, both for a mesh without one and for
// a file found nowhere.
std::string ResolveTexture(const std::wstring& name, const FbxExportConfig& config) {
    if (name.empty())
        return std::string();
    if (File::IsFile(name))
        return W2A_SLOW(name);
    for (const std::wstring& folder : config.searchFolders) {
        const std::wstring candidate = File::ConcatPaths(folder, name);
        if (File::IsFile(candidate))
            return W2A_SLOW(candidate);
    }
    return std::string();
}

// The caller owns the result. The index only makes the name distinct: index 2 gives Material2.
aiMaterial* MakeMaterial(const MaterialKey& key, unsigned index) {
    auto* material = new aiMaterial;
    const aiString name(("Material" + std::to_string(index)).c_str());
    material->AddProperty(&name, AI_MATKEY_NAME);
    const aiColor4D diffuse(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    // The alpha goes out twice, as the fourth diffuse component and as the separate opacity
    // property.
    const float opacity = std::get<3>(key);
    material->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    if (!std::get<4>(key).empty()) {
        const aiString texture(std::get<4>(key).c_str());
        material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    return material;
}

// The caller owns the result, which has no faces when no triangle is valid. With 4 positions and
// indices 0 1 2 0 2 9 the second triangle is dropped, since 9 is not below 4, and the mesh gets 3
// vertices and 1 face.
aiMesh* MakeMesh(const ExportMesh& source, unsigned materialIndex) {
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = materialIndex;
    const std::size_t triangles = source.triangleCount();
    const std::size_t count = source.positions.size();
    // Normals and texture coordinates are taken only with one entry per position, because the
    // position's index reads them too.
    const bool normals = source.normals.size() == count;
    const bool uvs = source.texCoords.size() == count;
    // Corners are written unshared (three per face), which keeps faces with indices past the
    // positions out without renumbering.
    std::vector<std::size_t> corners;
    corners.reserve(3 * triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        std::size_t c[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            // Without indices the positions are read in threes: triangle 2 takes positions 6, 7
            // and 8.
            c[k] = source.indices.empty() ? 3 * t + k : source.indices[3 * t + k];
            valid = valid && c[k] < count;
        }
        if (valid)
            corners.insert(corners.end(), c, c + 3);
    }
    const unsigned vertices = static_cast<unsigned>(corners.size());
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    if (normals)
        mesh->mNormals = new aiVector3D[vertices];
    if (uvs) {
        mesh->mTextureCoords[0] = new aiVector3D[vertices];
        mesh->mNumUVComponents[0] = 2;
    }
    for (unsigned v = 0; v < vertices; ++v) {
        const std::size_t i = corners[v];
        const Vec<3, double>& p = source.positions[i];
        mesh->mVertices[v] = aiVector3D(ai_real(p[0]), ai_real(p[1]), ai_real(p[2]));
        if (normals) {
            const Vec<3, float>& n = source.normals[i];
            mesh->mNormals[v] = aiVector3D(n[0], n[1], n[2]);
        }
        if (uvs) {
            const Vec<2, float>& uv = source.texCoords[i];
            mesh->mTextureCoords[0][v] = aiVector3D(uv[0], uv[1], 0.0f);
        }
    }
    mesh->mNumFaces = vertices / 3;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        // Face 1 names vertices 3, 4 and 5, the order in which the corners were gathered.
        face.mIndices = new unsigned[3]{3 * f, 3 * f + 1, 3 * f + 2};
    }
    return mesh;
}

std::string ClassNodeName(const ExportScene::ClassGroup& group) {
    return group.name.empty() ? "Class" + std::to_string(group.classId) : group.name;
}

// Moves the pointers into the kind of array Assimp's scene and nodes own. The vector is empty
// afterwards, so a caller has to store the count before the call.
template <class T> T** Array(std::vector<T*>& items) {
    T** array = new T*[items.size()];
    for (std::size_t i = 0; i < items.size(); ++i)
        array[i] = items[i];
    items.clear();
    return array;
}

} // namespace

bool AssimpFbxWriter::Write(const ExportScene& scene, const FbxExportConfig& config) {
    // The scene owns every mesh, material and node handed to it and frees them with itself.
    auto out = std::make_unique<aiScene>();
    out->mRootNode = new aiNode("RootNode");

    // The key compares floats exactly. With exportMaterials off, the fixed white key gives all
    // meshes the same material.
    std::map<MaterialKey, unsigned> materialIndex;
    std::vector<aiMaterial*> materials;
    std::vector<aiMesh*> meshes;
    auto materialOf = [&](const ExportMesh& mesh) {
        MaterialKey key(1.0f, 1.0f, 1.0f, 1.0f, std::string());
        if (config.exportMaterials)
            key = MaterialKey(mesh.diffuse[0], mesh.diffuse[1], mesh.diffuse[2], mesh.diffuse[3],
                              ResolveTexture(mesh.texture, config));
        auto found = materialIndex.find(key);
        if (found != materialIndex.end())
            return found->second;
        const unsigned index = static_cast<unsigned>(materials.size());
        materials.push_back(MakeMaterial(key, index));
        materialIndex.emplace(key, index);
        return index;
    };

    std::vector<aiNode*> classNodes;
    for (const ExportScene::ClassGroup& group : scene.classes) {
        auto* classNode = new aiNode(ClassNodeName(group));
        // The child arrays are filled directly, so the parent links have to be set by hand.
        classNode->mParent = out->mRootNode;
        std::vector<aiNode*> objectNodes;
        for (const ExportScene::Object& object : group.objects) {
            auto* node = new aiNode(std::to_string(object.id));
            node->mParent = classNode;
            std::vector<unsigned> indices;
            for (const ExportMesh& mesh : object.meshes) {
                aiMesh* made = MakeMesh(mesh, materialOf(mesh));
                // A mesh with no usable triangle is left out, though the object keeps its node.
                // Its material stays in the list, so the indices given out remain right.
                if (made->mNumFaces == 0) {
                    delete made;
                    continue;
                }
                made->mName = aiString(node->mName);
                // Taken before the push, the size is the index the mesh is about to get.
                indices.push_back(static_cast<unsigned>(meshes.size()));
                meshes.push_back(made);
            }
            node->mNumMeshes = static_cast<unsigned>(indices.size());
            if (!indices.empty()) {
                node->mMeshes = new unsigned[indices.size()];
                std::copy(indices.begin(), indices.end(), node->mMeshes);
            }
            objectNodes.push_back(node);
        }
        classNode->mNumChildren = static_cast<unsigned>(objectNodes.size());
        if (!objectNodes.empty())
            classNode->mChildren = Array(objectNodes);
        classNodes.push_back(classNode);
    }
    out->mRootNode->mNumChildren = static_cast<unsigned>(classNodes.size());
    if (!classNodes.empty())
        out->mRootNode->mChildren = Array(classNodes);

    // The library's writers expect at least one material.
    if (materials.empty())
        materials.push_back(MakeMaterial(MaterialKey(1.0f, 1.0f, 1.0f, 1.0f, std::string()), 0));
    out->mNumMaterials = static_cast<unsigned>(materials.size());
    out->mMaterials = Array(materials);
    out->mNumMeshes = static_cast<unsigned>(meshes.size());
    if (!meshes.empty())
        out->mMeshes = Array(meshes);

    const std::string path = W2A_SLOW(config.targetFile);
    Assimp::Exporter exporter;
    // The library's binary writer stores 64-bit block offsets that its own reader (5.2)
    // refuses, so the file would not open again here; the ASCII form of the same FBX 7.5
    // content opens in the library and elsewhere.
    if (exporter.Export(out.get(), "fbxa", path) != aiReturn_SUCCESS) {
        ORV_LOG_ERROR("3D model export: could not write the FBX file "
                      << path << ": " << exporter.GetErrorString());
        return false;
    }
    return true;
}

} // namespace orv
