#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svcore/images/Color4B.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class IImage;

// The material of a mesh from generation to rendering: the effect that draws it (a built-in
// style id), its textures with their sampling state, four colours and a glossiness. Equal
// definitions (neither orders before the other) are the same material everywhere.
class SVMESHBASE_EXPORT EffectDefinition {
public:
    // Wrap first; the others follow the graphics system's own order.
    enum TextureAddressMode {
        AddressWrap = 0,
        AddressMirror = 1,
        AddressClamp = 2,
        AddressBorder = 3,
        AddressMirrorOnce = 4
    };

    struct SVMESHBASE_EXPORT TextureSampler {
        TextureAddressMode addressU = AddressWrap;
        TextureAddressMode addressV = AddressWrap;
        Color4B borderColor = Color4B(0, 0, 0, 0);
        // 0 or less: linear filtering; more: anisotropic filtering with this maximum.
        std::int32_t maxAnisotropy = 16;

        bool operator<(const TextureSampler& other) const;
    };

    // One texture slot. Valid when it names a file or holds an image (or both).
    struct SVMESHBASE_EXPORT Texture {
        std::wstring fileLink;
        std::shared_ptr<const IImage> image;
        TextureSampler sampler;
        bool alphaFlag = true;
        // 1 selects the textured effects' blend mode 1, anything else their mode 0.
        std::int32_t blendMode = 0;

        bool valid() const { return !fileLink.empty() || image != nullptr; }
        // Image by ownership, then file link, blend mode and sampler; the alpha flag does
        // not take part.
        bool operator<(const Texture& other) const;
    };

    EffectDefinition();
    EffectDefinition(const EffectDefinition& other);
    EffectDefinition& operator=(const EffectDefinition& other);
    virtual ~EffectDefinition();

    // Effect id, the four colours, glossiness, then the textures; name and parameters do
    // not take part.
    bool operator<(const EffectDefinition& other) const;

    std::wstring name;
    std::wstring effectID;
    std::vector<Texture> textures;
    Color4B ambientColor = Color4B(0, 0, 0, 0);
    Color4B diffuseColor = Color4B(0, 0, 0, 0);
    Color4B emissiveColor = Color4B(0, 0, 0, 0);
    Color4B specularColor = Color4B(0, 0, 0, 0);
    float glossiness = 0.0f;
    std::map<std::wstring, std::wstring> parameters;
};

} // namespace orv
