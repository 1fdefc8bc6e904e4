#include "svmeshbase/EffectDefinition.h"

#include <algorithm>

#include "svcore/images/IImage.h"

namespace orv {

namespace {

// -1, 0 or 1. Texts compare by character codes as unsigned numbers, a proper prefix first.
int CompareText(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<std::uint32_t>(a[i]);
        const auto cb = static_cast<std::uint32_t>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The four bytes as one little-endian number: alpha weighs most, red least.
std::uint32_t ColorKey(const Color4B& c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
           std::uint32_t(c[3]) << 24;
}

template <class T> int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareColors(const Color4B& a, const Color4B& b) {
    return CompareValues(ColorKey(a), ColorKey(b));
}

} // namespace

bool EffectDefinition::TextureSampler::operator<(const TextureSampler& o) const {
    if (int r = CompareValues(static_cast<int>(addressU), static_cast<int>(o.addressU)))
        return r < 0;
    if (int r = CompareValues(static_cast<int>(addressV), static_cast<int>(o.addressV)))
        return r < 0;
    if (int r = CompareColors(borderColor, o.borderColor))
        return r < 0;
    return maxAnisotropy < o.maxAnisotropy;
}

bool EffectDefinition::Texture::operator<(const Texture& o) const {
    // Images order by ownership (a null image first); only textures with the same image
    // go on to the rest.
    if (image.owner_before(o.image))
        return true;
    if (o.image.owner_before(image))
        return false;
    if (int r = CompareText(fileLink, o.fileLink))
        return r < 0;
    if (blendMode != o.blendMode)
        return blendMode < o.blendMode;
    return sampler < o.sampler;
}

EffectDefinition::EffectDefinition() = default;
EffectDefinition::EffectDefinition(const EffectDefinition& other) = default;
EffectDefinition& EffectDefinition::operator=(const EffectDefinition& other) = default;
EffectDefinition::~EffectDefinition() = default;

bool EffectDefinition::operator<(const EffectDefinition& o) const {
    // An empty id orders before any other; two empty ids are equal here.
    if (effectID.empty() != o.effectID.empty())
        return effectID.empty();
    if (int r = CompareText(effectID, o.effectID))
        return r < 0;
    if (int r = CompareColors(ambientColor, o.ambientColor))
        return r < 0;
    if (int r = CompareColors(diffuseColor, o.diffuseColor))
        return r < 0;
    if (int r = CompareColors(emissiveColor, o.emissiveColor))
        return r < 0;
    if (int r = CompareColors(specularColor, o.specularColor))
        return r < 0;
    if (glossiness < o.glossiness)
        return true;
    if (o.glossiness < glossiness)
        return false;
    return std::lexicographical_compare(textures.begin(), textures.end(), o.textures.begin(),
                                        o.textures.end());
}

} // namespace orv
