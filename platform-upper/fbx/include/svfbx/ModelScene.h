#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svfbx/SvFbxExport.h"

namespace orv {

// The picture a material refers to: a file (resolved against the model's folder) or a picture
// embedded in the model, kept in memory.
struct SVFBX_EXPORT ModelTexture {
    // The name as the model file gives it (empty for an embedded picture without a name).
    std::wstring name;
    // The file to read: the name, resolved against the model's folder when it is relative.
    std::wstring path;
    // An embedded picture in a file format (PNG, JPEG, ...), with the format's extension hint.
    std::vector<std::uint8_t> encoded;
    std::string formatHint;
    // An embedded picture as bytes B, G, R, A, rows top first.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
    // Graphics-system address modes (1 wrap, 2 mirror, 3 clamp, 4 border).
    std::uint32_t addressU = 1;
    std::uint32_t addressV = 1;

    bool isEmbedded() const { return !encoded.empty() || !bgra.empty(); }
};

struct SVFBX_EXPORT ModelMaterial {
    std::wstring name;
    float diffuse[3] = {0.8f, 0.8f, 0.8f};
    float ambient[3] = {0.2f, 0.2f, 0.2f};
    float specular[3] = {0, 0, 0};
    float emissive[3] = {0, 0, 0};
    float opacity = 1;
    float shininess = 0;
    bool hasTexture = false;
    ModelTexture texture;
    // The reader's stand-in for meshes that name no material.
    bool isDefault = false;
};

// The triangles of one mesh with one material, every corner its own vertex.
struct SVFBX_EXPORT ModelPart {
    unsigned material = 0;
    std::vector<float> positions; // three per corner
    std::vector<float> normals;   // three per corner, or empty
    std::vector<float> texcoords; // two per corner, or empty
    unsigned cornerCount() const { return unsigned(positions.size() / 3); }
};

// A node of the file that carries meshes, with its placement in the file's space.
struct SVFBX_EXPORT ModelNode {
    std::wstring name;
    // Row-vector matrix (translation in row 4), unit scale applied.
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<ModelPart> parts;
};

struct SVFBX_EXPORT ModelScene {
    std::vector<ModelMaterial> materials;
    std::vector<ModelNode> nodes;
    // Metres per file unit, applied to the node matrices.
    double unitScale = 1;
    // Centimetres per file unit, as the file states it (0 when it states none).
    double fileUnitCentimetres = 0;
    // Up axis 0 x, 1 y, 2 z; sign +1 or -1.
    int upAxis = 1;
    int upSign = 1;
    bool leftHanded = false;
    // The file stated its axes (an up axis outside 0..2 leaves this false).
    bool axesFromFile = false;
    // Polygons of the file left out (more than four corners, or fewer than three).
    unsigned skippedPolygons = 0;
};

// Reads a model file through the import library. FBX rules keep polygons as the file has them
// and take triangles and quadrangles only (a quadrangle gives (0, 1, 2) and (2, 3, 0)); the
// other rules triangulate every polygon. Units and axes of FBX files come from their global
// settings; other formats come out y-up, right-handed, in their own units. The working folder
// is never changed: relative texture names are resolved against the model's folder.
class SVFBX_EXPORT ModelReader {
public:
    enum Rules { FbxRules = 0, TriangulateAll = 1 };
    static bool Read(const std::wstring& path, Rules rules, ModelScene& out, std::wstring* error);
    // Whether the file's extension, ignoring case, is ".fbx".
    static bool IsFbx(const std::wstring& path);
};

} // namespace orv
