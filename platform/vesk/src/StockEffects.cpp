/*
 * Draws named materials through shader variants. A front effect holds the parameters a user sets.
 * Update folds those that alter the shader into a key, fetches or compiles the variant for that
 * key, copies the changed values into a nested instance of the variant and updates it. Activation,
 * pass calls and termination are handed on to the current variant, so passes can be drawn only
 * after an Update that found one. The layered effect works differently: it draws each instance of
 * an array as one pass. The factory at the end chooses an effect by name.
 */
#include "Vesk/StockEffects.h"

#include "StockEffectFactory.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::Intern;
using Objects::ObjModel;

namespace {

// Writers onto a variant's values; a parameter the variant does not use was
// left out by its compiler and is skipped.
struct VariantWriter {
    EffectInstance& to;
    int Index(const wchar_t* name) const { return to.ParameterIndex(Intern(name)); }
    void Float3(const wchar_t* n, const vec3<float>& v) {
        int i = Index(n);
        if (i >= 0)
            to.Values().AsFloat3(i, v);
    }
    void Float(const wchar_t* n, float v) {
        int i = Index(n);
        if (i >= 0)
            to.Values().AsFloat(i, v);
    }
    void Bool(const wchar_t* n, bool v) {
        int i = Index(n);
        if (i >= 0)
            to.Values().AsBool(i, v);
    }
    void Matrix(const wchar_t* n, const mat4<float>& m) {
        int i = Index(n);
        if (i >= 0)
            to.Values().AsMatrix(i, m);
    }
    void Texture(const wchar_t* n, TextureInstance* t) {
        int i = Index(n);
        if (i >= 0)
            to.Values().AsTexture(i, t);
    }
    void Sampler(const wchar_t* n, ASamplerState* s) {
        int i = Index(n);
        if (i >= 0)
            to.Values().AsSampler(i, s);
    }
};

bool InUnitRange(const vec3<float>& c) {
    return c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1;
}

// Texture group of a front effect: the texture with its sampler, transform
// and tint, written when due or when the texture instance changed.
void WriteTexture(VariantWriter& w, TextureInstance* t, bool due, const wchar_t* texture,
                  const wchar_t* sampler, const wchar_t* transform, const wchar_t* tint) {
    if (!due && !(t && t->IsDirty()))
        return;
    w.Texture(texture, t);
    w.Sampler(sampler, t ? t->SamplerState().Get() : nullptr);
    w.Matrix(transform, t ? t->Transform() : mat4<float>());
    if (tint)
        w.Float3(tint, t ? t->Brightness() : vec3<float>(1, 1, 1));
    if (t)
        t->MarkClean();
}

} // namespace

// ---- front effect ----

AFrontEffect::AFrontEffect(AVirtualDevice* device, const Intern& name, std::wstring file,
                           std::vector<std::string> macros)
    : ARenderEffect(device, name), m_file(std::move(file)), m_macros(std::move(macros)) {}

AFrontEffect::~AFrontEffect() = default;

// The pointer returned belongs to m_variants, and no method here removes entries, so it stays
// valid as long as the effect does. Null means that the variant could not be had.
ShaderEffect* AFrontEffect::Variant(uint32_t key) const {
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_variants.find(key);
        if (it != m_variants.end())
            return it->second.Get();
    }
    // Compiled without holding the lock: compiling takes the GL lock, which
    // a drawing thread holds while it comes here.
    std::vector<ShaderMacro> macros;
    // Bit i of the key switches on m_macros[i], so the list given to the constructor and the bits
    // set in Key must keep the same order. For the basic material, key 5 defines BASE_TEXTURE and
    // DIFFUSE_VERTEX_COLORS. The limit of 32 is the width of the key; a shift by 32 or more would
    // be undefined.
    for (size_t i = 0; i < m_macros.size() && i < 32; ++i)
        if (key & (1u << i))
            macros.push_back({m_macros[i], std::string()});
    AutoPtr<IRenderEffect> e =
        AcquireEffect(VirtualDevice(), m_file, nullptr, macros.data(), unsigned(macros.size()));
    auto* shader = dynamic_cast<ShaderEffect*>(e.Get());
    if (!shader)
        return nullptr; // not kept: the next request tries again
    // Another thread may have stored the same key during the compile. The first one stored wins,
    // so all callers with one key get the same pointer, which Update relies on when it compares
    // effects.
    std::lock_guard<std::mutex> g(m_lock);
    auto& slot = m_variants[key];
    if (!slot)
        slot = shader;
    return slot.Get();
}

// Key gets a null context here, so an override that reads the context has to allow for that. A
// null instance stands for the default one. The call may compile the variant if it is not there
// yet.
AutoPtr<AVertexFormat> AFrontEffect::RequiredVertexFormat(const EffectInstance* instance) const {
    if (!instance)
        instance = const_cast<AFrontEffect*>(this)->DefaultInstance();
    if (!instance)
        return {};
    ShaderEffect* v = Variant(Key(*instance, nullptr));
    if (!v) {
        ObjModel::Warning(L"no vertex format: the effect's variant does not compile",
                          EffectName().Str());
        return {};
    }
    return v->RequiredVertexFormat(nullptr);
}

bool AFrontEffect::Activate(ADrawContext& ctx, bool flag) {
    // Once activated, a further call does nothing. The first one also wakes the variant left from
    // earlier use, because Update activates a variant only when it switches to it.
    if (IsActivated())
        return true;
    ARenderEffect::Activate(ctx, flag);
    if (m_current)
        m_current->Activate(ctx, true);
    return true;
}

// The variant is ended before the base class, the reverse of Activate. m_current is kept, so the
// next Activate can start it again.
void AFrontEffect::Terminate() {
    if (m_current)
        m_current->Terminate();
    ARenderEffect::Terminate();
}

void AFrontEffect::Update(ADrawContext& ctx, const EffectInstance* instance) {
    ARenderEffect::Update(ctx, instance);
    if (!instance)
        return;
    const uint32_t key = Key(*instance, &ctx);
    // m_current is tested as well because a failed compile leaves it null with m_currentKey
    // already set; without the test the same key would not be tried again.
    if (!m_current || key != m_currentKey) {
        if (m_current)
            m_current->Terminate();
        m_current = Variant(key);
        m_currentKey = key;
        // Returning here leaves the values dirty and the pass count at 0, so the changes are still
        // pending when a later Update gets a variant.
        if (!m_current) {
            ObjModel::Warning(L"Failed to update effect.");
            return;
        }
        m_current->Activate(ctx, true);
    }
    auto* nested = dynamic_cast<NestedEffectData*>(instance->EffectData());
    bool force = false;
    // A nested instance fits one variant only. After a key change a new one takes its place
    // without the user's values, hence force: the dirty flags alone would copy just the latest
    // changes. It is stored on the front instance, so several instances can share this effect.
    if (!nested || !nested->Instance() || nested->Instance()->Effect() != m_current.Get()) {
        nested = new NestedEffectData(m_current->NewInstance());
        instance->EffectData(nested);
        force = true;
    }
    Translate(*instance, *nested->Instance(), key, force);
    // Cleaned only after Translate, which reads the dirty flags to choose what to copy. The
    // variant is updated last so that it sees the new values.
    instance->Values().MarkClean();
    m_current->Update(ctx, nested->Instance());
}

// There are 0 passes while no variant is current, so Update has to come before the count. The same
// holds for ActivatePass, which returns false without a variant.
unsigned AFrontEffect::GetPassCount(const ADrawContext& ctx) const {
    ARenderEffect::GetPassCount(ctx);
    return m_current ? m_current->GetPassCount(ctx) : 0;
}

bool AFrontEffect::ActivatePass(ADrawContext& ctx, unsigned pass) {
    ARenderEffect::ActivatePass(ctx, pass);
    return m_current && m_current->ActivatePass(ctx, pass);
}

void AFrontEffect::PassesFinished(ADrawContext& ctx) {
    if (m_current)
        m_current->PassesFinished(ctx);
}

// ---- basic material ----

BasicMaterialEffect::BasicMaterialEffect(AVirtualDevice* device, bool extraLights)
    : AFrontEffect(device, L"Stock_BasicMaterial", L"Stock_BasicMaterial.fx",
                   {"BASE_TEXTURE", "DECAL_TEXTURE_MODE", "DIFFUSE_VERTEX_COLORS",
                    "TWO_SIDED_LIGHTING", "EXTRA_LIGHTS"}),
      m_extraLights(extraLights) {
    AddColor(L"Emissive Color", {0, 0, 0});
    AddColor(L"Ambient Color", {1, 1, 1});
    AddColor(L"Diffuse Color", {1, 1, 1});
    AddColor(L"Specular Color", {1, 1, 1});
    AddFloat(L"Glossiness", 32, 1, 128, 10);
    AddFloat(L"Opacity", 1, 0, 1, 0.1f);
    AddTexture(L"Base Texture");
    AddBool(L"Base Texture Alpha Flag", false);
    AddInt(L"Base Texture Blend Mode", Modulate);
    AddBool(L"Two-Sided Lighting Flag", false);
    AddInt(L"Diffuse Color Source", DiffuseFromParameter);
    InitializeTextureIndexMap();
}

EffectInstance* BasicMaterialEffect::NewInstance() {
    return new BasicMaterialEffectInstance(this, NextInstanceNumber());
}

// The bits follow the macro list of the constructor. A textured, two-sided material in Decal mode
// gives 1 + 2 + 8 = 11. The extra-lights bit is fixed when the effect is built and does not depend
// on the instance.
uint32_t BasicMaterialEffect::Key(const EffectInstance& in, const ADrawContext*) const {
    const ParameterValues& v = in.Values();
    uint32_t key = 0;
    const bool textured = v.GetTexture(BaseTextureID) != nullptr;
    if (textured)
        key |= 1;
    // Decal counts only with a texture, so untextured materials do not split over two variants by
    // a mode they cannot show. Modes other than Decal share the variant without this bit.
    if (textured && v.GetInt(BaseTextureBlendModeID) == Decal)
        key |= 2;
    if (v.GetInt(DiffuseColorSourceID) == DiffuseFromVertexColors)
        key |= 4;
    if (v.GetBool(TwoSidedLightingFlagID))
        key |= 8;
    if (m_extraLights)
        key |= 16;
    return key;
}

// Blend mode, two-sided lighting and diffuse source are not copied, because Key has already put
// them into the choice of variant.
void BasicMaterialEffect::Translate(const EffectInstance& from, EffectInstance& to, uint32_t key,
                                    bool force) const {
    const ParameterValues& v = from.Values();
    VariantWriter w{to};
    auto due = [&](int i) { return force || v.IsDirty(i); };
    if (due(EmissiveColorID))
        w.Float3(L"Emissive", v.GetFloat3(EmissiveColorID));
    if (due(AmbientColorID))
        w.Float3(L"Ambient", v.GetFloat3(AmbientColorID));
    if (due(DiffuseColorID))
        w.Float3(L"Diffuse", v.GetFloat3(DiffuseColorID));
    if (due(SpecularColorID))
        w.Float3(L"Specular", v.GetFloat3(SpecularColorID));
    if (due(GlossinessID))
        w.Float(L"SpecularPower", v.GetFloat(GlossinessID));
    if (due(OpacityID))
        w.Float(L"Opacity", v.GetFloat(OpacityID));
    // Texture values set while there is no texture are not copied, and Update still marks them
    // clean. They are not lost: setting a texture changes the key, which brings a new nested
    // instance and a forced copy.
    if (key & 1) {
        WriteTexture(w, v.GetTexture(BaseTextureID), due(BaseTextureID), L"BaseTexture",
                     L"BaseTextureSampler", L"BaseTextureTransform", L"BaseTextureTint");
        if (due(BaseTextureAlphaFlagID))
            w.Bool(L"BaseTextureAlphaFlag", v.GetBool(BaseTextureAlphaFlagID));
    }
}

BasicMaterialEffectInstance::BasicMaterialEffectInstance(BasicMaterialEffect* effect, int number)
    : EffectInstance(effect, number) {}

// Defines a getter that reads one value by its ID. Each shares its name with a setter below, and
// the overload is chosen by the missing argument.
#define VESK_GETTER(Class, Type, Name, Getter, Id)                                                 \
    Type Class::Name() const {                                                                     \
        return Values().Getter(Id);                                                                \
    }

using BME = BasicMaterialEffect;
VESK_GETTER(BasicMaterialEffectInstance, vec3<float>, EmissiveColor, GetFloat3,
            BME::EmissiveColorID)
VESK_GETTER(BasicMaterialEffectInstance, vec3<float>, AmbientColor, GetFloat3, BME::AmbientColorID)
VESK_GETTER(BasicMaterialEffectInstance, vec3<float>, DiffuseColor, GetFloat3, BME::DiffuseColorID)
VESK_GETTER(BasicMaterialEffectInstance, vec3<float>, SpecularColor, GetFloat3,
            BME::SpecularColorID)
VESK_GETTER(BasicMaterialEffectInstance, float, Glossiness, GetFloat, BME::GlossinessID)
VESK_GETTER(BasicMaterialEffectInstance, float, Opacity, GetFloat, BME::OpacityID)
VESK_GETTER(BasicMaterialEffectInstance, TextureInstance*, BaseTexture, GetTexture,
            BME::BaseTextureID)
VESK_GETTER(BasicMaterialEffectInstance, bool, BaseTextureAlphaFlag, GetBool,
            BME::BaseTextureAlphaFlagID)
VESK_GETTER(BasicMaterialEffectInstance, int, BaseTextureBlendMode, GetInt,
            BME::BaseTextureBlendModeID)
VESK_GETTER(BasicMaterialEffectInstance, bool, TwoSidedLightingFlag, GetBool,
            BME::TwoSidedLightingFlagID)
VESK_GETTER(BasicMaterialEffectInstance, int, DiffuseColorSource, GetInt, BME::DiffuseColorSourceID)

// Colours outside 0..1 (the emissive colour: below 0) and NaN are ignored.
void BasicMaterialEffectInstance::EmissiveColor(const vec3<float>& c) {
    if (c.x >= 0 && c.y >= 0 && c.z >= 0)
        Values().AsFloat3(BME::EmissiveColorID, c);
}
void BasicMaterialEffectInstance::AmbientColor(const vec3<float>& c) {
    if (InUnitRange(c))
        Values().AsFloat3(BME::AmbientColorID, c);
}
void BasicMaterialEffectInstance::DiffuseColor(const vec3<float>& c) {
    if (InUnitRange(c))
        Values().AsFloat3(BME::DiffuseColorID, c);
}
void BasicMaterialEffectInstance::SpecularColor(const vec3<float>& c) {
    if (InUnitRange(c))
        Values().AsFloat3(BME::SpecularColorID, c);
}
void BasicMaterialEffectInstance::Glossiness(float g) {
    if (g >= 0)
        Values().AsFloat(BME::GlossinessID, g);
}
void BasicMaterialEffectInstance::Opacity(float o) {
    // An opacity outside 0..1, such as 1.2, is dropped rather than clamped, and the old value
    // stays. NaN fails both tests and is dropped too.
    if (o >= 0 && o <= 1)
        Values().AsFloat(BME::OpacityID, o);
}
void BasicMaterialEffectInstance::BaseTexture(TextureInstance* t) {
    // Null takes the texture away, and the next Update then moves to a variant without
    // BASE_TEXTURE. Exchanging one texture for another keeps the variant.
    Values().AsTexture(BME::BaseTextureID, t);
}
void BasicMaterialEffectInstance::BaseTextureAlphaFlag(bool on) {
    Values().AsBool(BME::BaseTextureAlphaFlagID, on);
}
void BasicMaterialEffectInstance::BaseTextureBlendMode(int mode) {
    Values().AsInt(BME::BaseTextureBlendModeID, mode);
}
void BasicMaterialEffectInstance::TwoSidedLightingFlag(bool on) {
    Values().AsBool(BME::TwoSidedLightingFlagID, on);
}
void BasicMaterialEffectInstance::DiffuseColorSource(int source) {
    Values().AsInt(BME::DiffuseColorSourceID, source);
}

bool BasicMaterialEffectInstance::IsTransparent(const ADrawContext&) const {
    // The alpha flag matters only with a texture, as the variant receives it only then. With
    // opacity 1 and the flag off, TransparencyFlag alone decides.
    return Opacity() < 1 || (BaseTexture() && BaseTextureAlphaFlag()) || TransparencyFlag();
}

Objects::IBaseInterface* BasicMaterialEffectInstance::Clone() const {
    return new BasicMaterialEffectInstance(*this);
}

void* BasicMaterialEffectInstance::GetInterface(const Intern& name) {
    return name == ClassName() ? this : EffectInstance::GetInterface(name);
}

const Intern& BasicMaterialEffectInstance::ClassName() const {
    static const Intern n(L"BasicMaterialEffectInstance");
    return n;
}

// ---- vertex colours ----

VertexColorEffect::VertexColorEffect(AVirtualDevice* device, bool lit)
    : AFrontEffect(device, L"Stock_VertexColor", L"Stock_VertexColor.fx", {"LIT"}), m_lit(lit) {
    AddFloat(L"Opacity", 1, 0, 1, 0.1f);
    InitializeTextureIndexMap();
}

uint32_t VertexColorEffect::Key(const EffectInstance&, const ADrawContext*) const {
    // The instance plays no part: an effect object stays with the one variant its constructor
    // chose.
    return m_lit ? 1 : 0;
}

void VertexColorEffect::Translate(const EffectInstance& from, EffectInstance& to, uint32_t,
                                  bool force) const {
    if (force || from.Values().IsDirty(OpacityID))
        VariantWriter{to}.Float(L"Opacity", from.Values().GetFloat(OpacityID));
}

// ---- solid ----

SolidEffect::SolidEffect(AVirtualDevice* device, const Intern& name)
    : AFrontEffect(device, name, L"Stock_Solid.fx", {"TEXTURE"}) {
    AddColor(L"Color", {1, 1, 1});
    AddFloat(L"Opacity", 1, 0, 1, 0.1f);
    AddTexture(L"Texture");
    AddBool(L"Texture Alpha Flag", false);
    InitializeTextureIndexMap();
}

EffectInstance* SolidEffect::NewInstance() {
    return new SolidEffectInstance(this, NextInstanceNumber());
}

uint32_t SolidEffect::Key(const EffectInstance& in, const ADrawContext*) const {
    return in.Values().GetTexture(TextureID) ? 1 : 0;
}

void SolidEffect::Translate(const EffectInstance& from, EffectInstance& to, uint32_t key,
                            bool force) const {
    const ParameterValues& v = from.Values();
    VariantWriter w{to};
    auto due = [&](int i) { return force || v.IsDirty(i); };
    if (due(ColorID))
        w.Float3(L"Color", v.GetFloat3(ColorID));
    if (due(OpacityID))
        w.Float(L"Opacity", v.GetFloat(OpacityID));
    if (key & 1) {
        // No tint name is passed, so the brightness of the texture instance is not written for
        // this effect.
        WriteTexture(w, v.GetTexture(TextureID), due(TextureID), L"Texture", L"TextureSampler",
                     L"TextureTransform", nullptr);
        if (due(TextureAlphaFlagID))
            w.Bool(L"TextureAlphaFlag", v.GetBool(TextureAlphaFlagID));
    }
}

SolidEffectInstance::SolidEffectInstance(SolidEffect* effect, int number)
    : EffectInstance(effect, number) {}

vec3<float> SolidEffectInstance::Color() const {
    return Values().GetFloat3(SolidEffect::ColorID);
}
void SolidEffectInstance::Color(const vec3<float>& c) {
    if (InUnitRange(c))
        Values().AsFloat3(SolidEffect::ColorID, c);
}
float SolidEffectInstance::Opacity() const {
    return Values().GetFloat(SolidEffect::OpacityID);
}
void SolidEffectInstance::Opacity(float o) {
    if (o >= 0 && o <= 1)
        Values().AsFloat(SolidEffect::OpacityID, o);
}
TextureInstance* SolidEffectInstance::Texture() const {
    return Values().GetTexture(SolidEffect::TextureID);
}
void SolidEffectInstance::Texture(TextureInstance* t) {
    Values().AsTexture(SolidEffect::TextureID, t);
}
bool SolidEffectInstance::TextureAlphaFlag() const {
    return Values().GetBool(SolidEffect::TextureAlphaFlagID);
}
void SolidEffectInstance::TextureAlphaFlag(bool on) {
    Values().AsBool(SolidEffect::TextureAlphaFlagID, on);
}

bool SolidEffectInstance::IsTransparent(const ADrawContext&) const {
    return Opacity() < 1 || (Texture() && TextureAlphaFlag()) || TransparencyFlag();
}

Objects::IBaseInterface* SolidEffectInstance::Clone() const {
    return new SolidEffectInstance(*this);
}

void* SolidEffectInstance::GetInterface(const Intern& name) {
    return name == ClassName() ? this : EffectInstance::GetInterface(name);
}

const Intern& SolidEffectInstance::ClassName() const {
    static const Intern n(L"SolidEffectInstance");
    return n;
}

// ---- layered ----

LayeredEffect::LayeredEffect(AVirtualDevice* device) : ARenderEffect(device, L"Stock_Layered") {
    AddParameter(new AParameter(L"Layers", AParameter::effectInstanceArrayParam));
    InitializeTextureIndexMap();
}

// Returns a copy that holds references, so the layers stay alive while the caller works on them.
// It is empty before Update, after PassesFinished and when the parameter holds no array.
std::vector<AutoPtr<EffectInstance>> LayeredEffect::Layers() const {
    auto* a =
        m_current ? dynamic_cast<EffectInstanceArray*>(m_current->Values().GetObject(0)) : nullptr;
    return a ? a->Items : std::vector<AutoPtr<EffectInstance>>();
}

void LayeredEffect::Update(ADrawContext&, const EffectInstance* instance) {
    // The instance is only remembered; each layer is updated when its own pass starts, since
    // layers may use different effects.
    m_current = instance;
}

unsigned LayeredEffect::GetPassCount(const ADrawContext&) const {
    return unsigned(Layers().size());
}

bool LayeredEffect::ActivatePass(ADrawContext& ctx, unsigned pass) {
    std::vector<AutoPtr<EffectInstance>> layers = Layers();
    // Null layers are still counted by GetPassCount, so a caller must take false here as a pass
    // with nothing to draw.
    if (pass >= layers.size() || !layers[pass] || !layers[pass]->Effect())
        return false;
    if (m_layerEffect)
        m_layerEffect->PassesFinished(ctx);
    IRenderEffect* e = layers[pass]->Effect();
    m_layerEffect = e;
    // The order matters: a front effect picks its variant in Update, so before that its pass count
    // would be 0 or that of an earlier instance. Only pass 0 of a layer is drawn, whatever its
    // count.
    e->Activate(ctx, false);
    e->Update(ctx, layers[pass].Get());
    return e->GetPassCount(ctx) > 0 && e->ActivatePass(ctx, 0);
}

void LayeredEffect::PassesFinished(ADrawContext& ctx) {
    if (m_layerEffect) {
        m_layerEffect->PassesFinished(ctx);
        m_layerEffect->Terminate();
    }
    // Until the next Update, Layers is now empty and the pass count 0.
    m_layerEffect.Reset();
    m_current = nullptr;
}

// ---- factory ----

namespace detail {

// Extra lights and lit vertex colours are off for effects made by name; they are switched on only
// through the constructors.
AutoPtr<IRenderEffect> CreateStockEffect(AVirtualDevice* device, const Intern& name) {
    const std::wstring& n = name.Str();
    if (n == L"Stock_BasicMaterial")
        return AutoPtr<IRenderEffect>(new BasicMaterialEffect(device, false));
    if (n == L"Stock_VertexColor")
        return AutoPtr<IRenderEffect>(new VertexColorEffect(device, false));
    if (n == L"Stock_Solid" || n == L"Stock_SolidT")
        return AutoPtr<IRenderEffect>(new SolidEffect(device, name));
    if (n == L"Stock_Layered")
        return AutoPtr<IRenderEffect>(new LayeredEffect(device));
    // This one has no front effect: the shader file itself is the effect, acquired without macros.
    if (n == L"Stock_Default")
        return AcquireEffect(device, L"Stock_Default.fx", nullptr, nullptr, 0);
    return {};
}

} // namespace detail

} // namespace Devices
} // namespace Vesk
