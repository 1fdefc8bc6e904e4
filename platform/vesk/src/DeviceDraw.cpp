// The device's draw: geometry with the pass bound on the draw context, the
// pass's uniforms filled from the effect instance and the context.

#include <algorithm>
#include <cstring>

#include "Backend.h"
#include "CompiledPass.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::ObjModel;

namespace {

// Elements (indices or vertices) of a primitive range.
void PrimitiveRange(Objects::EPrimitiveType t, unsigned firstPrim, unsigned primCount,
                    unsigned* first, unsigned* count) {
    switch (t) {
    case Objects::ePointList:
        *first = firstPrim;
        *count = primCount;
        break;
    case Objects::eLineList:
        *first = firstPrim * 2;
        *count = primCount * 2;
        break;
    // Strips share elements between neighbours: 4 line segments need 5 elements and 5 triangles
    // need 7, and the range starts one element further for each primitive skipped. An empty range
    // must stay 0, or the extra elements would turn it into a draw of 1 or 2 elements.
    case Objects::eLineStrip:
        *first = firstPrim;
        *count = primCount ? primCount + 1 : 0;
        break;
    case Objects::eTriangleStrip:
        *first = firstPrim;
        *count = primCount ? primCount + 2 : 0;
        break;
    // Everything else is counted as separate triangles, so firstPrim 10 with primCount 5 gives
    // first 30 and count 15.
    default:
        *first = firstPrim * 3;
        *count = primCount * 3;
        break;
    }
}

// Capacity of the arrays in LightData and the upper bound on the light elements uploaded, so
// LightBuiltin clamps its reads to it.
const int kMaxLights = 32;

// The lights a draw is lit with: the active light set's, else the scheme's
// first non-degenerate ones.
struct LightData {
    int count = 0;
    int type[kMaxLights];
    float position[kMaxLights][3], direction[kMaxLights][3], diffuse[kMaxLights][3],
        specular[kMaxLights][3], ambient[kMaxLights][3], attenuation[kMaxLights][3],
        spot[kMaxLights][3];
    float range[kMaxLights];

    // Fills the arrays from slot 0 without gaps. Without an active scheme it leaves count at 0 and
    // the arrays zeroed.
    void Gather(const ADrawContext& ctx) {
        // Unused slots are zero, so that an unchanged light set compares
        // equal to the previous draw's and is not uploaded again.
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        // The memset above also reset count, which is valid because the struct holds only ints and
        // floats.
        const GraphicScheme* s = ctx.ActiveGraphicScheme();
        if (!s)
            return;
        auto add = [&](unsigned index) {
            LightInstance* l = s->Light(index);
            // A missing or degenerate light takes no slot, so the lights after it move up. Once
            // all slots are taken, further lights are dropped, which makes the order of the calls
            // decide who gets in.
            if (!l || count >= kMaxLights || l->Properties()->IsDegenerate())
                return;
            const BasicLightValues& v = l->Properties()->Values();
            type[count] = int(v.Type);
            vec3<float> d = v.Direction.Normalized();
            // The two tables are read in parallel, so entry k of src must describe the same
            // quantity as entry k of dst. Each copy takes 12 bytes, the three floats starting at
            // x.
            const vec3<float>* src[6] = {&v.Position, &d,         &v.Diffuse,
                                         &v.Specular, &v.Ambient, &v.Attenuation};
            float(*dst[6])[3] = {position, direction, diffuse, specular, ambient, attenuation};
            for (int k = 0; k < 6; ++k)
                std::memcpy(dst[k][count], &src[k]->x, 12);
            // Cone angles are stored as cosines, so a spot term can be tested against a dot
            // product without an inverse cosine.
            spot[count][0] = std::cos(v.InnerCone);
            spot[count][1] = std::cos(v.OuterCone);
            spot[count][2] = v.Falloff;
            range[count] = v.Range;
            ++count;
        };
        // A light set that is present but has no usable index means no lights at all; the fallback
        // to the scheme's own lights applies only when there is no set. An index listed twice is
        // added twice.
        if (const LightSet* set = ctx.ActiveLightSet()) {
            for (int i : set->Indices)
                if (i >= 0)
                    add(unsigned(i));
        } else {
            for (unsigned i = 0; i < s->InstanceCount(); ++i)
                add(i);
        }
    }
};

} // namespace

ShaderEffect* AVirtualDevice::DefaultEffect() {
    // The lookup is made once. m_defaultTried is set first, so if the effect is missing or is not
    // a ShaderEffect, later calls return null without asking the cache again on each draw.
    if (!m_defaultEffect && !m_defaultTried) {
        m_defaultTried = true;
        AutoPtr<IRenderEffect> e = m_caches->Effects().AcquireStock(L"Stock_Default");
        m_defaultEffect = dynamic_cast<ShaderEffect*>(e.Get());
    }
    return m_defaultEffect.Get();
}

bool AVirtualDevice::CompileProgram(const detail::ProgramSource& src, detail::ProgramInfo* info,
                                    std::string* log, std::shared_ptr<detail::GpuObject>* gpu) {
    // The lock is held across the backend call. On failure *gpu is left untouched and only info
    // and log may carry results.
    ScopedLock lock(this);
    if (!m_backend->CompileProgram(src, info, log))
        return false;
    auto obj = std::make_shared<detail::GpuObject>();
    // The object carries the device's release queue and serial with it, so that the program name
    // stays tied to the device that made it. DrawMesh likewise refuses a pass whose owner is a
    // different serial.
    obj->queue = m_releases;
    obj->owner = m_serial;
    obj->kind = detail::kProgram;
    obj->name = info->program;
    *gpu = obj;
    return true;
}

// Returns the GPU name to sample from, or 0 when there is nothing to sample. The flags are cleared
// first, so the early exits leave all three false.
uint32_t AVirtualDevice::RealizeRaster(IBaseRaster* raster, bool* isTarget, bool* cube,
                                       bool* mips) {
    *isTarget = *cube = *mips = false;
    if (!raster)
        return 0;
    if (raster->IsTarget()) {
        auto* t = static_cast<ATarget*>(raster);
        if (t->IsDepth() && t->SampleCount() > 1)
            return 0; // multisampled depth cannot be sampled
        *isTarget = true;
        // cube and mips stay false for a target, so FillPass does not apply the texture level
        // limit to it.
        return RealizeTarget(t);
    }
    auto* st = static_cast<ASimpleTexture*>(raster);
    *cube = st->Type() == eTextureCube;
    *mips = st->Levels() > 1;
    return Realize(st, detail::kTexture);
}

namespace {

// Because bits are compared, a NaN equals itself and is not sent again, while 0.0 and -0.0 differ
// and merely cost one more upload.
bool SameWords(const uint32_t* a, const void* b, unsigned words) {
    // Bytes compared at once: the source may be any float or int data, and
    // equal words are equal bytes.
    return std::memcmp(a, b, words * 4u) == 0;
}

// Each uniform has room for all its elements in one flat row of the pass's
// last values, so a draw compares against it without copying first. Laid out
// once, on the pass's first draw.
void LayOutHeldValues(const detail::CompiledPass& pass) {
    // The tables are already laid out when the sizes agree, which also covers a pass without
    // uniforms.
    if (pass.lastAt.size() == pass.uniforms.size())
        return;
    pass.lastAt.assign(pass.uniforms.size(), 0);
    // A held count of 0 words marks a slot as not sent yet, so the first value goes out even if it
    // is all zero and matches the cleared row.
    pass.lastCount.assign(pass.uniforms.size(), 0);
    uint32_t at = 0;
    for (size_t i = 0; i < pass.uniforms.size(); ++i) {
        const detail::PassUniform& u = pass.uniforms[i];
        pass.lastAt[i] = at;
        // Samplers reserve no words and share their offset with the next uniform. A 16-word
        // matrix, a sampler and an array of four 3-word vectors get offsets 0, 16 and 16, in a row
        // of 28 words.
        if (!detail::IsSamplerType(u.type))
            at += detail::UniformWords(u.type) * uint32_t(std::max(u.count, 1));
    }
    pass.lastWords.assign(at, 0);
}

// The uniform values of one draw. Only values other than those the program
// holds from its last draw are handed on (the pass is the device's, drawn
// under its lock).
class UniformFiller {
public:
    UniformFiller(detail::DrawScratch& scratch, const detail::CompiledPass& pass, ADrawContext& ctx,
                  TextureInstance* boundTexture)
        : m_s(scratch), m_pass(pass), m_ctx(ctx), m_boundTexture(boundTexture) {}

    // One copy of this, not one per kind of value: the draw path's code is
    // kept small for the instruction cache it shares with the driver's.
    __attribute__((noinline)) void Emit(detail::UniformUpload& up, const void* data,
                                        unsigned words) {
        // The caller's word count must fit the room LayOutHeldValues reserved for this slot, as
        // the neighbouring uniform's values follow directly after it.
        uint32_t* last = m_pass.lastWords.data() + m_pass.lastAt[up.slot];
        uint32_t& held = m_pass.lastCount[up.slot];
        // The length is compared as well as the bytes, since a shorter value could match the start
        // of a longer one.
        if (held == words && SameWords(last, data, words))
            return;
        std::memcpy(last, data, words * 4u);
        held = words;
        // Growing to at least twice the need keeps reallocations rare: with 250 words used and 16
        // more wanted, the vector becomes 532 words long.
        if (m_s.words.size() < m_used + words)
            m_s.words.resize(std::max<size_t>(256, 2 * (m_used + words)));
        std::memcpy(m_s.words.data() + m_used, data, words * 4u);
        // An offset is stored instead of a pointer, because a later resize may move the words of
        // uniforms already queued.
        up.offset = uint32_t(m_used);
        m_used += words;
        m_s.uniforms.push_back(up);
    }

    // The texture a context-texture sampler reads: the context's, else the
    // device's first bound one.
    TextureInstance* ContextTexture() const {
        TextureInstance* t = m_ctx.Texture.Get();
        return t ? t : m_boundTexture;
    }

    void Parameter(detail::UniformUpload& up, const detail::PassUniform& u,
                   const ParameterValues& pv) {
        // A parameter without value or initial value is zero, as a fresh
        // program's uniform is; the program's state is no memory of the
        // previous draw.
        static const ParameterValue zero;
        const ParameterValue& held = pv.Value(u.param);
        const ParameterValue& v = held.Empty() ? zero : held;
        up.count = 1;
        // Integer and boolean uniforms are sent as one int word from the value's integer member;
        // the other types take their words from its float member.
        if (u.type == detail::uInt || u.type == detail::uUInt || u.type == detail::uBool) {
            const int i = int(v.i);
            Emit(up, &i, 1);
        } else {
            Emit(up, v.f, detail::UniformWords(u.type));
        }
    }

    // The built-ins that describe the draw's inputs: the vertex format, the
    // instances and the device's targets.
    void InputBuiltin(detail::UniformUpload& up, const detail::PassUniform& u,
                      const AVirtualDevice& device, const AVertexFormat& vf,
                      const AVertexBuffer* instances, unsigned instanceCount) {
        // The flags are widened to a whole int, because Emit copies 4-byte words and a bool may be
        // smaller.
        int i = 0;
        switch (u.builtin) {
        case detail::bInstanced:
            // This is the same condition under which DrawMesh fills the draw call's instance
            // fields, so the shader's flag and the draw agree.
            i = instances && instanceCount ? 1 : 0;
            break;
        case detail::bInstanceHasObjectID:
            i = instances && instances->Format().HasField(eUsageObjectID) ? 1 : 0;
            break;
        case detail::bVertexHasColor:
            i = vf.HasField(eUsageColor) ? 1 : 0;
            break;
        case detail::bVertexHasNormal:
            i = vf.HasField(eUsageNormal) ? 1 : 0;
            break;
        case detail::bVertexHasObjectID:
            i = vf.HasField(eUsageObjectID) ? 1 : 0;
            break;
        case detail::bTargetSize: {
            float size[2] = {0, 0};
            // A depth-only draw has no colour target 0, so the size comes from the depth target.
            // With neither bound, the size is sent as 0 by 0.
            ATarget* t =
                device.RenderTarget(0) ? device.RenderTarget(0) : device.DepthStencilTarget();
            if (t) {
                size[0] = float(t->Width());
                size[1] = float(t->Height());
            }
            Emit(up, size, 2);
            return;
        }
        default:
            return;
        }
        Emit(up, &i, 1);
    }

    // The built-ins the draw context holds.
    void ContextBuiltin(detail::UniformUpload& up, const detail::PassUniform& u) {
        // Locals for values that need converting or are returned by a call; Emit copies the words
        // at once, so their short life is enough.
        int i = 0;
        float f = 0;
        switch (u.builtin) {
        case detail::bView:
            Emit(up, m_ctx.View.Data(), 16);
            break;
        case detail::bProjection:
            Emit(up, m_ctx.Projection.Data(), 16);
            break;
        case detail::bEyePosition:
            Emit(up, &m_ctx.ViewPosition().x, 3);
            break;
        case detail::bViewDirection:
            Emit(up, &m_ctx.ViewDirection().x, 3);
            break;
        case detail::bAlphaTest:
            i = m_ctx.AlphaTest ? 1 : 0;
            Emit(up, &i, 1);
            break;
        case detail::bAlphaFunc:
            i = int(m_ctx.AlphaFunc);
            Emit(up, &i, 1);
            break;
        case detail::bAlphaRef:
            Emit(up, &m_ctx.AlphaRef, 1);
            break;
        case detail::bExtraColor:
            Emit(up, &m_ctx.ExtraColorAndAlpha().x, 4);
            break;
        case detail::bUnlitScale:
            f = m_ctx.UnlitScale();
            Emit(up, &f, 1);
            break;
        case detail::bDepthPriority:
            i = m_ctx.DepthPriority();
            Emit(up, &i, 1);
            break;
        case detail::bLocalViewer:
            i = m_ctx.LocalViewer() ? 1 : 0;
            Emit(up, &i, 1);
            break;
        case detail::bObjectID:
            Emit(up, &m_ctx.ObjectID, 1);
            break;
        case detail::bContextColor:
            Emit(up, &m_ctx.Color.x, 4);
            break;
        // Uses the same lookup as the sampler in FillPass and also requires a raster, so the flag
        // is 0 exactly when that sampler would get no raster to realize.
        case detail::bHasContextTexture: {
            TextureInstance* t = ContextTexture();
            i = t && t->Raster() ? 1 : 0;
            Emit(up, &i, 1);
            break;
        }
        case detail::bClipPlaneCount:
        case detail::bClipPlanes:
            ClipPlanes(up, u);
            break;
        default:
            break;
        }
    }

    // The built-ins of the lights, gathered once per draw on first use.
    void LightBuiltin(detail::UniformUpload& up, const detail::PassUniform& u) {
        // Gathering waits until a pass really has a light uniform, so unlit passes do not pay for
        // walking the scheme. The result serves all light uniforms of the draw, which keeps their
        // slots aligned with each other.
        if (!m_lightsGathered) {
            m_lights.Gather(m_ctx);
            m_lightsGathered = true;
        }
        // The whole declared array is sent, not just the lit part. With 2 lights and an array of
        // 8, slots 2 to 7 go out as zeros and overwrite lights left from an earlier draw.
        const int n = std::min(u.count, kMaxLights);
        switch (u.builtin) {
        case detail::bLightCount: {
            const int i = std::min(m_lights.count, kMaxLights);
            Emit(up, &i, 1);
            break;
        }
        case detail::bLightType:
            up.count = n;
            Emit(up, m_lights.type, unsigned(n));
            break;
        case detail::bLightRange:
            up.count = n;
            Emit(up, m_lights.range, unsigned(n));
            break;
        // The remaining light values are all arrays of three floats, so 8 elements make 24 words.
        // Whatever is not named in the chain is taken as the spot data, so a new light built-in
        // needs its own entry here.
        default: {
            const float(*a)[3] = u.builtin == detail::bLightPosition      ? m_lights.position
                                 : u.builtin == detail::bLightDirection   ? m_lights.direction
                                 : u.builtin == detail::bLightDiffuse     ? m_lights.diffuse
                                 : u.builtin == detail::bLightSpecular    ? m_lights.specular
                                 : u.builtin == detail::bLightAmbient     ? m_lights.ambient
                                 : u.builtin == detail::bLightAttenuation ? m_lights.attenuation
                                                                          : m_lights.spot;
            up.count = n;
            Emit(up, a, unsigned(n) * 3);
            break;
        }
        }
    }

private:
    // Packs the enabled planes to the front: with planes 0, 2 and 5 enabled, they land in rows 0
    // to 2 and the count is 3. The count and the array are separate uniforms, each built by this
    // same walk, so they agree.
    void ClipPlanes(detail::UniformUpload& up, const detail::PassUniform& u) {
        float planes[6][4] = {};
        int count = 0;
        if (const Objects::XPlaneSet<float>* c = m_ctx.ClippingPlanes())
            for (int k = 0; k < c->Count() && count < 6; ++k)
                if (c->Enabled(k)) {
                    std::memcpy(planes[count], &c->Plane(k).x, 16);
                    ++count;
                }
        if (u.builtin == detail::bClipPlaneCount) {
            Emit(up, &count, 1);
        } else {
            // Rows beyond the enabled planes are sent as zeros, so the shader has to rely on the
            // count to know which rows matter.
            up.count = std::min(u.count, 6);
            Emit(up, planes, unsigned(up.count) * 4);
        }
    }

    detail::DrawScratch& m_s;
    const detail::CompiledPass& m_pass;
    ADrawContext& m_ctx;
    TextureInstance* m_boundTexture;
    size_t m_used = 0; // words of m_s.words in use; the vector only grows
    // Apart from count, the contents are undefined until Gather has run, so reads must go through
    // LightBuiltin.
    LightData m_lights;
    bool m_lightsGathered = false;
};

// Relies on the enum's order: every light built-in must be declared between bLightCount and
// bLightSpot, and nothing else may be.
bool IsLightBuiltin(detail::Builtin b) {
    return b >= detail::bLightCount && b <= detail::bLightSpot;
}

// This list has to match the cases of InputBuiltin. A built-in missing here would go to
// ContextBuiltin, whose default case uploads nothing and reports nothing.
bool IsInputBuiltin(detail::Builtin b) {
    switch (b) {
    case detail::bInstanced:
    case detail::bInstanceHasObjectID:
    case detail::bVertexHasColor:
    case detail::bVertexHasNormal:
    case detail::bVertexHasObjectID:
    case detail::bTargetSize:
        return true;
    default:
        return false;
    }
}

} // namespace

// Walks the pass's uniforms in slot order and queues uploads in the scratch lists that DrawMesh
// hands to the backend. It must run under the device lock, since both the scratch and the pass's
// held values are changed.
bool AVirtualDevice::FillPass(ADrawContext& ctx, const detail::CompiledPass& pass,
                              const EffectInstance* values, const AVertexFormat& vf,
                              const AVertexBuffer* instances, unsigned instanceCount) {
    detail::DrawScratch& s = *m_scratch;
    // Only the lists are emptied. The word buffer keeps its size and is overwritten from the start
    // by the new filler.
    s.uniforms.clear();
    s.textures.clear();
    // Queues one entry per sampler uniform even when there is no texture or raster, so the backend
    // sees every unit the pass declares.
    auto texture = [&](int unit, TextureInstance* t, ASamplerState* sampler) {
        detail::TextureUpload up;
        up.unit = unit;
        if (t && t->Raster())
            up.name = RealizeRaster(t->Raster().Get(), &up.isTarget, &up.cube, &up.mips);
        // The mips flag comes from RealizeRaster, which runs only with a texture and a raster, so
        // both can be dereferenced here.
        if (up.mips && ctx.TextureLevel() < kFullTextureLevel) {
            IBaseRaster* r = t->Raster().Get();
            const unsigned full = SizeToTextureLevel(std::max(r->Width(), r->Height()));
            // The larger side decides the texture's full level. A full level of 11 under a limit
            // of 9 gives level 2; a texture already within the limit gives 0, and testing first
            // keeps the unsigned subtraction from wrapping.
            up.level = full > ctx.TextureLevel() ? int(full - ctx.TextureLevel()) : 0;
        }
        // A sampler from the effect's values takes precedence over the texture's own state.
        if (!sampler && t)
            sampler = t->SamplerState().Get();
        if (sampler) {
            up.sampler = *sampler;
            const int cap = MaxAnisotropy();
            // The cap is applied to the upload's copy, so the sampler state shared with other
            // draws and devices keeps the value it was given.
            if (up.sampler.MaxAnisotropy() > cap)
                up.sampler.MaxAnisotropy(cap);
        }
        s.textures.push_back(up);
    };
    LayOutHeldValues(pass);
    UniformFiller fill(s, pass, ctx, m_textures.empty() ? nullptr : m_textures[0].Get());
    const ParameterValues* pv = values ? &values->Values() : nullptr;
    // The slot number ties each upload to its held value, so it must be the index into
    // pass.uniforms, the order LayOutHeldValues used.
    for (size_t slot = 0; slot < pass.uniforms.size(); ++slot) {
        const detail::PassUniform& u = pass.uniforms[slot];
        detail::UniformUpload up;
        up.location = u.location;
        up.type = u.type;
        up.count = u.count;
        up.slot = uint32_t(slot);
        if (u.builtin == detail::bWorld) {
            // The one value that changes from draw to draw in most scenes.
            fill.Emit(up, ctx.World.Data(), 16);
        } else if (detail::IsSamplerType(u.type)) {
            if (u.builtin == detail::bContextTexture)
                texture(u.unit, fill.ContextTexture(), nullptr);
            else if (u.param >= 0 && pv)
                texture(u.unit, pv->GetTexture(u.param),
                        u.sampler >= 0 ? pv->GetSampler(u.sampler) : nullptr);
            else
                texture(u.unit, nullptr, nullptr);
        } else if (u.builtin == detail::bNone) {
            if (pv)
                fill.Parameter(up, u, *pv);
        } else if (IsLightBuiltin(u.builtin)) {
            fill.LightBuiltin(up, u);
        } else if (IsInputBuiltin(u.builtin)) {
            fill.InputBuiltin(up, u, *this, vf, instances, instanceCount);
        } else {
            fill.ContextBuiltin(up, u);
        }
    }
    return true;
}

namespace {

// Whether the matrix's linear part turns space over (an odd number of axes mirrored).
bool TurnsOver(const Objects::ADevMatrix& matrix) {
    const auto& v = matrix.m;
    const float det = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                      v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                      v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
    return det < 0;
}

// Whether world, view and projection together turn the picture over, so that a triangle's
// winding on screen is the reverse of its winding seen from the camera. A mirroring world
// matrix (a model flipped along one axis) turns its faces inside out unless the front faces
// follow it too.
bool MirroredDraw(const Objects::ADevMatrix& world, const Objects::ADevMatrix& view,
                  const Objects::ADevMatrix& projection) {
    // Only the signs of the x and y scales matter on screen, so a projection that flips y alone
    // counts as turning over, and one that flips both does not.
    const bool projectionTurnsOver = projection.m[0][0] * projection.m[1][1] < 0;
    // Inequality of booleans acts as exclusive or, so two reversals cancel. A mirrored world with
    // a plain view and projection gives true; add a y-flipping projection and the result is false
    // again.
    return (TurnsOver(world) != TurnsOver(view)) != projectionTurnsOver;
}

} // namespace

bool AVirtualDevice::DrawMesh(ADrawContext& ctx, const SimpleMesh& mesh, unsigned firstPrimitive,
                              unsigned primitiveCount, const AVertexBuffer* instances,
                              unsigned instanceCount) {
    const AutoPtr<AVertexBuffer>& vb = mesh.VertexBuffer();
    if (!vb || vb->VertexCount() == 0)
        return false;
    // Held until the backend has drawn, because the scratch call, its lists and the pass's last
    // values are shared by all draws of this device.
    ScopedLock lock(this);
    if (m_boundColors.empty() && !m_boundDepth) {
        ObjModel::Warning(L"draw without render targets");
        return false;
    }
    ShaderEffect* effect = ctx.BoundEffect();
    unsigned passIndex = ctx.BoundPass();
    const EffectInstance* values = ctx.BoundValues();
    // Without a bound effect the pass index and values are reset too, as they would refer to an
    // effect that is not the one drawn.
    if (!effect) {
        effect = DefaultEffect();
        passIndex = 0;
        values = nullptr;
    }
    const detail::CompiledPass* pass = effect ? effect->Pass(passIndex) : nullptr;
    if (!pass || !pass->program || pass->owner != m_serial) {
        ObjModel::Warning(L"draw without an effect pass compiled for this device");
        return false;
    }
    // Parameter indices in the pass are meaningful only for its own effect, so values made for
    // another effect are replaced by the default instance.
    if (!values || values->Effect() != effect)
        values = effect->DefaultInstance();

    detail::DrawCall& c = m_scratch->call;
    // The call lives on between draws; resetting it keeps an index buffer or instance stream of
    // the previous draw out of this one.
    c = detail::DrawCall();
    c.prim = mesh.PrimitiveType();
    c.vertices.buffer = Realize(vb.Get(), detail::kBuffer);
    c.vertices.format = &vb->Format();
    c.vertices.startWords = vb->StartOffset();
    const AutoPtr<AIndexBuffer>& ib = mesh.IndexBuffer();
    // The limit is counted in the elements the draw walks: vertices without an index buffer,
    // indices with one.
    unsigned total = vb->VertexCount();
    if (ib) {
        c.indexBuffer = Realize(ib.Get(), detail::kBuffer);
        c.index16 = ib->Is16Bit();
        total = ib->IndexCount();
    }
    PrimitiveRange(c.prim, firstPrimitive, primitiveCount, &c.first, &c.count);
    // This test must come before the clamp, since total - c.first would wrap around for a start
    // past the end.
    if (c.first >= total)
        return false;
    // A range running over the end is shortened, not refused: with 36 indices, a start at 30 and a
    // count of 15, the draw keeps 6.
    c.count = std::min(c.count, total - c.first);
    if (instances && instanceCount) {
        c.instances.buffer = Realize(const_cast<AVertexBuffer*>(instances), detail::kBuffer);
        c.instances.format = &instances->Format();
        c.instances.startWords = instances->StartOffset();
        c.instanceCount = instanceCount;
    }
    FillPass(ctx, *pass, values, vb->Format(), instances, instanceCount);
    c.program = pass->program->name;
    // These point to the vectors themselves and not to their data, so growth during FillPass does
    // not affect them.
    c.uniforms = &m_scratch->uniforms;
    c.words = &m_scratch->words;
    c.textures = &m_scratch->textures;
    // Worked out per draw because the world matrix may mirror one mesh and not the next under the
    // same view and projection.
    c.mirrored = MirroredDraw(ctx.World, ctx.View, ctx.Projection);
    ApplyStates();
    return m_backend->Draw(c);
}

} // namespace Devices
} // namespace Vesk
