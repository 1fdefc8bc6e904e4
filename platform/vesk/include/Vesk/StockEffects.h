#pragma once
// The stock effects, each in the device's effect cache under its name:
//   "Stock_BasicMaterial"      BasicMaterialEffect: lit material (Blinn-Phong)
//   "Stock_VertexColor"        VertexColorEffect: unlit vertex colours
//   "Stock_Solid", "Stock_SolidT"  SolidEffect: one colour, optionally textured
//   "Stock_Layered"            LayeredEffect: instances of other effects drawn
//                              one after the other, one pass each
//   "Stock_Default"            the compiled effect geometry is drawn with when
//                              no effect is given (draw-context colour,
//                              texture and object code)
//
// The first three are front effects: their parameters carry readable names
// and are translated onto a variant of their effect file, compiled with the
// macros of the variant's key (bit i switches macro i on).

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Vesk/ShaderEffect.h"

namespace Vesk {
namespace Devices {

class VESK_EXPORT AFrontEffect : public ARenderEffect {
public:
    ~AFrontEffect() override;
    Objects::AutoPtr<AVertexFormat>
    RequiredVertexFormat(const EffectInstance* instance) const override;
    bool Activate(ADrawContext& ctx, bool flag) override;
    void Terminate() override;
    void Update(ADrawContext& ctx, const EffectInstance* instance) override;
    unsigned GetPassCount(const ADrawContext& ctx) const override;
    bool ActivatePass(ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(ADrawContext& ctx) override;

    // The compiled variant of a key (null when it does not compile).
    ShaderEffect* Variant(uint32_t key) const;
    uint32_t CurrentKey() const { return m_currentKey; }

protected:
    AFrontEffect(AVirtualDevice* device, const Objects::Intern& name, std::wstring file,
                 std::vector<std::string> macros);
    // The key of an instance, with the context it is drawn in when there is one.
    virtual uint32_t Key(const EffectInstance& instance, const ADrawContext* ctx) const = 0;
    // Writes the values due (dirty, or all with force) onto the variant's instance.
    virtual void Translate(const EffectInstance& from, EffectInstance& to, uint32_t key,
                           bool force) const = 0;

private:
    std::wstring m_file;
    std::vector<std::string> m_macros;
    mutable std::mutex m_lock;
    mutable std::map<uint32_t, Objects::AutoPtr<ShaderEffect>> m_variants;
    Objects::AutoPtr<ShaderEffect> m_current;
    uint32_t m_currentKey = 0;
};

class VESK_EXPORT BasicMaterialEffect : public AFrontEffect {
public:
    enum ParameterID {
        EmissiveColorID = 0,
        AmbientColorID,
        DiffuseColorID,
        SpecularColorID,
        GlossinessID,
        OpacityID,
        BaseTextureID,
        BaseTextureAlphaFlagID,
        BaseTextureBlendModeID,
        TwoSidedLightingFlagID,
        DiffuseColorSourceID,
    };
    // Diffuse colour sources: the parameter, or the vertex colours.
    enum ColorSource { DiffuseFromParameter = 0, DiffuseFromVertexColors = 2 };
    enum TextureBlendMode { Modulate = 0, Decal = 1 };
    // With extraLights a pass is lit by up to 32 lights, else 8.
    BasicMaterialEffect(AVirtualDevice* device, bool extraLights = false);
    EffectInstance* NewInstance() override;
    bool ExtraLights() const { return m_extraLights; }

protected:
    uint32_t Key(const EffectInstance& instance, const ADrawContext* ctx) const override;
    void Translate(const EffectInstance& from, EffectInstance& to, uint32_t key,
                   bool force) const override;

private:
    bool m_extraLights;
};

class VESK_EXPORT BasicMaterialEffectInstance : public EffectInstance {
public:
    BasicMaterialEffectInstance(BasicMaterialEffect* effect, int number);
    vec3<float> EmissiveColor() const;
    void EmissiveColor(const vec3<float>& c);
    vec3<float> AmbientColor() const;
    void AmbientColor(const vec3<float>& c);
    vec3<float> DiffuseColor() const;
    void DiffuseColor(const vec3<float>& c);
    vec3<float> SpecularColor() const;
    void SpecularColor(const vec3<float>& c);
    float Glossiness() const;
    void Glossiness(float g);
    float Opacity() const;
    void Opacity(float o);
    TextureInstance* BaseTexture() const;
    void BaseTexture(TextureInstance* t);
    bool BaseTextureAlphaFlag() const;
    void BaseTextureAlphaFlag(bool on);
    int BaseTextureBlendMode() const;
    void BaseTextureBlendMode(int mode);
    bool TwoSidedLightingFlag() const;
    void TwoSidedLightingFlag(bool on);
    int DiffuseColorSource() const;
    void DiffuseColorSource(int source);
    // Opacity below 1, a base texture with its alpha in use, or the flag.
    bool IsTransparent(const ADrawContext& ctx) const override;
    Objects::IBaseInterface* Clone() const override;
    void* GetInterface(const Objects::Intern& name) override;
    const Objects::Intern& ClassName() const override;
};

class VESK_EXPORT VertexColorEffect : public AFrontEffect {
public:
    enum ParameterID { OpacityID = 0 };
    // With lit, the vertex colours are lit by the scheme's lights.
    VertexColorEffect(AVirtualDevice* device, bool lit = false);

protected:
    uint32_t Key(const EffectInstance& instance, const ADrawContext* ctx) const override;
    void Translate(const EffectInstance& from, EffectInstance& to, uint32_t key,
                   bool force) const override;

private:
    bool m_lit;
};

class VESK_EXPORT SolidEffect : public AFrontEffect {
public:
    enum ParameterID { ColorID = 0, OpacityID, TextureID, TextureAlphaFlagID };
    SolidEffect(AVirtualDevice* device, const Objects::Intern& name = L"Stock_Solid");
    EffectInstance* NewInstance() override;

protected:
    uint32_t Key(const EffectInstance& instance, const ADrawContext* ctx) const override;
    void Translate(const EffectInstance& from, EffectInstance& to, uint32_t key,
                   bool force) const override;
};

class VESK_EXPORT SolidEffectInstance : public EffectInstance {
public:
    SolidEffectInstance(SolidEffect* effect, int number);
    vec3<float> Color() const;
    void Color(const vec3<float>& c);
    float Opacity() const;
    void Opacity(float o);
    TextureInstance* Texture() const;
    void Texture(TextureInstance* t);
    bool TextureAlphaFlag() const;
    void TextureAlphaFlag(bool on);
    // Opacity below 1, a texture with its alpha in use, or the flag.
    bool IsTransparent(const ADrawContext& ctx) const override;
    Objects::IBaseInterface* Clone() const override;
    void* GetInterface(const Objects::Intern& name) override;
    const Objects::Intern& ClassName() const override;
};

// Parameter 0, "Layers", holds an EffectInstanceArray; pass i draws the first
// pass of layer i with that layer's own effect.
class VESK_EXPORT LayeredEffect : public ARenderEffect {
public:
    explicit LayeredEffect(AVirtualDevice* device);
    void Update(ADrawContext& ctx, const EffectInstance* instance) override;
    unsigned GetPassCount(const ADrawContext& ctx) const override;
    bool ActivatePass(ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(ADrawContext& ctx) override;

private:
    std::vector<Objects::AutoPtr<EffectInstance>> Layers() const;
    const EffectInstance* m_current = nullptr; // not counted, as in ShaderEffect
    Objects::AutoPtr<IRenderEffect> m_layerEffect;
};

} // namespace Devices
} // namespace Vesk
