/*
 * Draws water from an impostor picture, an optional mask and a wave normal map, with one effect
 * variant for drawing with the alpha test and one for drawing without. Update picks the variant
 * from the context and hands it the instance's textures; the pass methods then use that variant.
 * Timer, environment and normal map are shared, so they are set on both variants instead of per
 * instance. Setting an instance's textures also measures the impostor's alpha range, which lets
 * GetPassCount skip a masked draw that the alpha test would reject entirely.
 */
#include "svvisual/Renderer/ORVWaterEffect.h"

#include <algorithm>
#include <cmath>

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
namespace vd = Vesk::Devices;

namespace {

// Positions in Names and in each variant's index array, so the two lists must keep the same order.
enum Name { nImpostor, nMask, nSampler, nNormal, nTimer, nEnv, nCount };

const Intern* Names() {
    static const Intern names[nCount] = {L"gImpostorTexture", L"gWaterMask", L"gSampler",
                                         L"NormalTexture",    L"gTimer",     L"gEnvTexture"};
    return names;
}

vd::ParameterValue TextureValue(vd::TextureInstance* t) {
    vd::ParameterValue v;
    v.type = vd::AParameter::texture2Param;
    v.object = t;
    return v;
}

// Alpha of the texels of a 4x4 block of a block-compressed picture that lie inside its level
// (`columns` by `rows` of them, from the block's corner), as the lowest and highest value
// (0..255) they decode to.
void BlockAlphaRange(uint32_t format, const uint8_t* block, unsigned columns, unsigned rows,
                     int& low, int& high) {
    // Decoders may round a value between the end points either way.
    auto texel = [&](int a, bool between = false) {
        // An interpolated value is widened by one step each way and kept within 0..255: 218 counts
        // as 217 to 219. End points and the fixed 0 and 255 count exactly.
        low = std::min(low, between ? std::max(a - 1, 0) : a);
        high = std::max(high, between ? std::min(a + 1, 255) : a);
    };
    if (format == vd::eFormatDXT1) {
        const unsigned c0 = block[0] | unsigned(block[1]) << 8;
        const unsigned c1 = block[2] | unsigned(block[3]) << 8;
        const uint32_t bits = block[4] | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                              uint32_t(block[7]) << 24;
        // Three-colour blocks decode index 3 as transparent black.
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < columns; ++x) {
                // Each texel has two index bits, row by row from the lowest. The one at x = 2, y =
                // 1 is number 6 and uses bits 12 and 13.
                const unsigned i = 4 * y + x;
                texel(c0 <= c1 && ((bits >> (2 * i)) & 3u) == 3u ? 0 : 255);
            }
        return;
    }
    // DXT5: the two end points and either six values between them, or four and then 0 and 255.
    // The encoder writes a block of only 0 and 255 in the second form with end points 0 and 255,
    // so the range comes from the indices the texels use, not from the end points.
    const int a0 = block[0], a1 = block[1];
    // Entries 6 and 7 are preset to 0 and 255 for the second form; the first form overwrites them.
    // With end points 255 and 0, entry 2 is (6 * 255 + 0) / 7 = 218. With 0 and 255 it is (4 * 0 +
    // 255) / 5 = 51.
    int palette[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    if (a0 > a1) {
        for (int k = 2; k < 8; ++k)
            palette[k] = ((8 - k) * a0 + (k - 1) * a1) / 7;
    } else {
        for (int k = 2; k < 6; ++k)
            palette[k] = ((6 - k) * a0 + (k - 1) * a1) / 5;
    }
    // Bytes 2 to 7 form one 48-bit number with three bits per texel, so texel 6 uses bits 18 to
    // 20.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(block[2 + k]) << (8 * k);
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x) {
            const unsigned index = (bits >> (3 * (4 * y + x))) & 7u;
            // Indices 0 and 1 are the end points, and 6 and 7 are constants in the second form, so
            // neither pair gets the rounding allowance.
            texel(palette[index], index >= 2 && (a0 > a1 || index < 6));
        }
}

// The lowest and highest alpha (0..1) of every texel of every level of the picture; false when
// its format does not tell.
bool PictureAlphaRange(vd::IBaseRaster* raster, float& low, float& high) {
    auto* texture = dynamic_cast<vd::ASimpleTexture*>(raster);
    if (!texture || texture->Type() != vd::eTexture2D || texture->Levels() == 0)
        return false;
    const uint32_t format = texture->Format();
    const bool bytes = format == vd::eFormatRGBA8 || format == vd::eFormatBGRA8;
    if (!bytes && format != vd::eFormatDXT1 && format != vd::eFormatDXT5)
        return false;
    // Starts as an inverted range, so that lo > hi at the end means no texel was seen.
    int lo = 255, hi = 0;
    for (unsigned level = 0; level < texture->Levels(); ++level) {
        const std::vector<uint8_t> data = texture->LevelData(0, level);
        if (bytes) {
            // Alpha is the fourth byte in both RGBA8 and BGRA8, so the order of the colours does
            // not matter.
            for (size_t i = 3; i < data.size(); i += 4) {
                lo = std::min(lo, int(data[i]));
                hi = std::max(hi, int(data[i]));
            }
            continue;
        }
        // Blocks row by row; those at the right and bottom edges of a level narrower or lower
        // than a multiple of four hold texels that do not exist, whatever they decode to.
        const unsigned width = std::max(1u, texture->Width() >> level);
        const unsigned height = std::max(1u, texture->Height() >> level);
        // Rounded up to whole blocks: a level 10 texels wide has 3 blocks across, and the last one
        // counts just 10 - 8 = 2 columns.
        const unsigned across = (width + 3) / 4, down = (height + 3) / 4;
        const size_t blockBytes = format == vd::eFormatDXT1 ? 8 : 16;
        // Checked before any block is read, since the loops below index the data by the computed
        // block count.
        if (data.size() < size_t(across) * down * blockBytes)
            return false;
        for (unsigned by = 0; by < down; ++by)
            for (unsigned bx = 0; bx < across; ++bx)
                BlockAlphaRange(format, &data[(size_t(by) * across + bx) * blockBytes],
                                std::min(4u, width - 4 * bx), std::min(4u, height - 4 * by), lo,
                                hi);
    }
    if (lo > hi)
        return false;
    low = float(lo) / 255.0f;
    high = float(hi) / 255.0f;
    return true;
}

// Whether "alpha func ref" fails for every alpha in [low, high]. The interval is widened by
// half a byte step, since filtering may round a sampled alpha just past its texels' values.
bool RejectsAll(uint32_t func, float ref, float low, float high) {
    // With a fully opaque picture low becomes about 0.998. "Less 0.5" is then rejected, while
    // "less 1" is not and the water is still drawn.
    const float margin = 0.5f / 255.0f;
    low -= margin;
    high += margin;
    switch (func) {
    case vd::eCmpNever:
        return true;
    case vd::eCmpLess:
        return low >= ref;
    case vd::eCmpEqual:
        return ref < low || ref > high;
    case vd::eCmpLessEqual:
        return low > ref;
    case vd::eCmpGreater:
        return high <= ref;
    case vd::eCmpGreaterEqual:
        return high < ref;
    // Other functions are taken as able to pass, which at worst costs a draw with no visible
    // result.
    default:
        return false;
    }
}

} // namespace

// Loads both variants, the second with ALPHA_TEST added to the same macros, and looks up where
// each keeps its parameters. The normal map is shared last, because SetShared relies on the
// variants and their indices.
ORVWaterEffect::ORVWaterEffect(vd::AVirtualDevice* device, bool waterMask)
    : vd::ARenderEffect(device, Intern(L"ORVWaterEffect")), m_waterMask(waterMask) {
    VeskUtil::MacroList macros;
    if (waterMask)
        macros.push_back({"ORV_USE_WATER_MASK", ""});
    m_variants[0] = VeskUtil::LoadFXEffect(device, L"", L"SV_WaterEffect10.fx", L"", macros, true);
    macros.push_back({"ALPHA_TEST", ""});
    m_variants[1] = VeskUtil::LoadFXEffect(device, L"", L"SV_WaterEffect10.fx", L"", macros, true);
    for (unsigned s = 0; s < 2; ++s)
        for (int n = 0; n < nCount; ++n) {
            vd::AParameterSet* set = m_variants[s] ? m_variants[s]->Parameters() : nullptr;
            // A variant that failed to load gets -1 throughout, the same mark as for a parameter
            // it does not have.
            m_indices[s][size_t(n)] = set ? set->IndexOf(Names()[n]) : -1;
        }
    static const Intern waves(L"waves2.dds");
    if (device && !vd::Sys::FileHandler().FindImage(waves.Str()).empty())
        m_normalMap = device->Caches().Textures().Acquire(waves, 0, -1, 0, 1);
    // Covers both a file that was not found and one that gave no texture, so the water has waves
    // either way.
    if (!m_normalMap) {
        m_normalMap = CreateWaveNormalMap(128);
        m_normalMap->SetFileName(waves);
    }
    AutoPtr<vd::TextureInstance> normal(
        new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(m_normalMap.Get())));
    SetShared(nNormal, TextureValue(normal.Get()));
}

ORVWaterEffect::~ORVWaterEffect() = default;

// Writes the value as the initial value of the parameter in each variant that has it. Both are
// written because the next Update may switch between them.
void ORVWaterEffect::SetShared(unsigned name, const vd::ParameterValue& value) {
    for (int s = 1; s >= 0; --s) {
        const int i = m_indices[size_t(s)][name];
        if (m_variants[size_t(s)] && i >= 0) {
            vd::ParameterValue v = value;
            // Takes the type the variant declares, which may differ from the general one the
            // caller filled in.
            v.type = m_variants[size_t(s)]->Parameters()->Parameter(unsigned(i))->Type();
            m_variants[size_t(s)]->Parameters()->SetInitial(unsigned(i), v);
        }
    }
}

void ORVWaterEffect::Timer(float seconds) {
    vd::ParameterValue v;
    v.type = vd::AParameter::floatParam;
    v.f[0] = seconds;
    SetShared(nTimer, v);
}

void ORVWaterEffect::EnvTexture(vd::TextureInstance* texture) {
    SetShared(nEnv, TextureValue(texture));
}

vd::EffectInstance* ORVWaterEffect::NewInstance() {
    return new ORVWaterEffectInstance(this, NextInstanceNumber());
}

// Asks the variant without the alpha test, whichever is current, since no context is given here to
// choose by.
AutoPtr<vd::AVertexFormat> ORVWaterEffect::RequiredVertexFormat(const vd::EffectInstance*) const {
    return m_variants[0] ? m_variants[0]->RequiredVertexFormat(nullptr)
                         : AutoPtr<vd::AVertexFormat>();
}

bool ORVWaterEffect::Activate(vd::ADrawContext& ctx, bool flag) {
    if (IsActivated())
        return true;
    vd::ARenderEffect::Activate(ctx, flag);
    if (m_current)
        m_current->Activate(ctx, true);
    return true;
}

void ORVWaterEffect::Terminate() {
    if (m_current)
        m_current->Terminate();
    vd::ARenderEffect::Terminate();
}

// Returns 0 for a masked draw when no alpha in the impostor's range can pass the test. With a
// highest alpha of 0.4 and "greater 0.5", 0.402 <= 0.5 holds and nothing is drawn. This needs
// m_drawing, which Update sets and PassesFinished clears.
unsigned ORVWaterEffect::GetPassCount(const vd::ADrawContext& ctx) const {
    vd::ARenderEffect::GetPassCount(ctx);
    if (m_waterMask && m_drawing && ctx.AlphaTestEnabled() &&
        RejectsAll(ctx.AlphaTestFunction(), ctx.AlphaTestReference(), m_drawing->m_alphaLow,
                   m_drawing->m_alphaHigh))
        return 0;
    return m_current ? m_current->GetPassCount(ctx) : 0;
}

bool ORVWaterEffect::ActivatePass(vd::ADrawContext& ctx, unsigned pass) {
    vd::ARenderEffect::ActivatePass(ctx, pass);
    return m_current && m_current->ActivatePass(ctx, pass);
}

void ORVWaterEffect::PassesFinished(vd::ADrawContext& ctx) {
    m_drawing = nullptr;
    if (m_current)
        m_current->PassesFinished(ctx);
}

// Variant 0 serves draws without the alpha test and variant 1 those with it. The order matters:
// the old variant is terminated before the new one is activated, and the nested instance is made
// from the new one before textures are copied into it.
void ORVWaterEffect::Update(vd::ADrawContext& ctx, const vd::EffectInstance* instance) {
    vd::ARenderEffect::Update(ctx, instance);
    const auto* water = dynamic_cast<const ORVWaterEffectInstance*>(instance);
    m_drawing = water;
    // Holds a reference, so that the old variant can still be terminated after m_current has been
    // replaced.
    const AutoPtr<vd::IRenderEffect> previous = m_current;
    const unsigned slot = ctx.AlphaTestEnabled() ? 1 : 0;
    m_current = m_variants[slot];
    m_currentIndices = &m_indices[slot];
    if (!m_current) {
        // A variant that did not compile draws nothing, as the solid effect does.
        if (previous)
            previous->Terminate();
        m_currentIndices = nullptr;
        Vesk::Objects::ObjModel::Warning(L"Failed to update effect.");
        return;
    }
    if (m_current != previous) {
        if (previous)
            previous->Terminate();
        m_current->Activate(ctx, true);
        if (instance && instance->EffectData())
            instance->EffectData(nullptr);
    }
    if (!instance)
        return;
    bool force = false;
    auto* nested = dynamic_cast<vd::NestedEffectData*>(instance->EffectData());
    // Nested data may be absent or made by the other variant, whose parameter indices can differ.
    // New data has received no textures yet, hence force.
    if (!nested || !nested->Instance() || nested->Instance()->Effect() != m_current.Get()) {
        nested = new vd::NestedEffectData(m_current->NewInstance());
        instance->EffectData(nested);
        force = true;
    }
    // The impostor and mask are members rather than parameter values, so Values().IsDirty() does
    // not report them and they need a flag of their own.
    const bool texturesDirty = water && water->m_texturesDirty;
    if (instance->Values().IsDirty() || texturesDirty || force) {
        const std::array<int, 6>& idx = *m_currentIndices;
        if (water && idx[nImpostor] >= 0) {
            vd::ParameterValues& to = nested->Instance()->Values();
            vd::TextureInstance* impostor = water->m_impostor.Get();
            to.AsTexture(idx[nImpostor], impostor);
            if (idx[nMask] >= 0)
                to.AsTexture(idx[nMask], water->m_mask.Get());
            if (idx[nSampler] >= 0)
                to.AsSampler(idx[nSampler], impostor ? impostor->SamplerState().Get() : nullptr);
        }
        instance->Values().MarkClean();
        if (water)
            water->m_texturesDirty = false;
    }
    m_current->Update(ctx, nested->Instance());
}

// Sides below 4 are raised to 4. The result has one level and is fully opaque.
AutoPtr<vd::ASimpleTexture> ORVWaterEffect::CreateWaveNormalMap(unsigned side) {
    if (side < 4)
        side = 4;
    // Height h(u, v) = sum of a_k sin(2 pi (f_k . (u, v)) + p_k) with integer frequencies, so the
    // map tiles; the normal of the surface (u, v, s h) is (-s dh/du, -s dh/dv, 1) normalised.
    struct Wave {
        float a, fu, fv, phase;
    };
    const Wave waves[] = {
        {1.0f, 1, 2, 0.3f}, {0.6f, 3, -1, 1.1f}, {0.35f, -4, 5, 2.0f}, {0.2f, 7, 3, 0.7f}};
    const float twoPi = 6.28318531f, steepness = 0.08f;
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            // Sampled at texel centres, so the first and last columns are one texel apart when the
            // map repeats.
            const float u = (x + 0.5f) / side, v = (y + 0.5f) / side;
            float du = 0, dv = 0;
            for (const Wave& w : waves) {
                // The derivative of one wave by its phase angle; multiplying by fu or fv gives its
                // share of the slope in that direction.
                const float c = w.a * twoPi * std::cos(twoPi * (w.fu * u + w.fv * v) + w.phase);
                du += c * w.fu;
                dv += c * w.fv;
            }
            float n[3] = {-steepness * du, -steepness * dv, 1.0f};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            uint32_t px = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                // Maps -1..1 to 0..255. The flat normal (0, 0, 1) gives 128, 128 and 255, so the
                // pixel is 0xFFFF8080, with x in the lowest byte.
                const long b = std::lround((n[k] / l * 0.5f + 0.5f) * 255.0f);
                px |= uint32_t(b < 0 ? 0 : b > 255 ? 255 : b) << (8 * k);
            }
            pixels[size_t(y) * side + x] = px;
        }
    return AutoPtr<vd::ASimpleTexture>(
        new vd::ASimpleTexture(side, side, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, pixels.data()));
}

// ---- instance ----

ORVWaterEffectInstance::ORVWaterEffectInstance(vd::IRenderEffect* effect, int number)
    : vd::EffectInstance(effect, number) {}

ORVWaterEffectInstance::~ORVWaterEffectInstance() = default;

// Both textures share one clamped sampler, and Update passes the impostor's to the shader. The
// alpha scan reads all levels of the picture, so it is done here once per call and not at each
// draw.
void ORVWaterEffectInstance::Textures(const AutoPtr<vd::IBaseRaster>& impostor,
                                      const AutoPtr<vd::IBaseRaster>& mask) {
    AutoPtr<vd::ASamplerState> sampler(new vd::ASamplerState(
        vd::eFilterAnisotropic, vd::eAddressClamp, vd::eAddressClamp, vd::eAddressWrap));
    sampler->MaxAnisotropy(16);
    m_impostor = impostor ? new vd::TextureInstance(impostor, sampler) : nullptr;
    m_mask = mask ? new vd::TextureInstance(mask, sampler) : nullptr;
    m_texturesDirty = true;
    m_alphaLow = 0.0f;
    m_alphaHigh = 1.0f;
    // If the picture is missing or its format does not tell, the full range 0..1 is kept. For a
    // reference within 0..1, RejectsAll then returns true for eCmpNever alone, so no visible water
    // is skipped.
    if (!PictureAlphaRange(impostor.Get(), m_alphaLow, m_alphaHigh)) {
        m_alphaLow = 0.0f;
        m_alphaHigh = 1.0f;
    }
}

} // namespace orv
