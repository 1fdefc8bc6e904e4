#pragma once
// The draw context: everything a draw needs besides its geometry. Matrices,
// the camera's view (planes, eye, direction), alpha test, the effect state
// (override, active instance, graphic scheme and light set) and the inputs of
// the stock default effect used when geometry is drawn without an effect.

#include <algorithm>
#include <cstdint>

#include "Vesk/Math.h"
#include "Vesk/States.h"
#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {

class AVirtualDevice;
class EffectInstance;
class GraphicScheme;
class IRenderCamera;
class IRenderEffect;
class ShaderEffect;
class SimpleMesh;
struct LightSet;

class VESK_EXPORT ADrawContext : public Objects::IBaseInterface {
public:
    explicit ADrawContext(AVirtualDevice* device, int flags = 0);
    ~ADrawContext() override;
    AVirtualDevice* Device() const { return m_device; }

    // Row-vector matrices; a camera's Apply sets view and projection.
    Objects::ADevMatrix World, View, Projection;
    // Inputs of the stock default effect: colour (multiplies vertex colour and
    // texture), texture, and the object code written to target 1 when the
    // mesh has no object-id field.
    vec4<float> Color{1, 1, 1, 1};
    Objects::AutoPtr<TextureInstance> Texture;
    uint32_t ObjectID = 0;
    // Alpha test: a pixel stays when "alpha AlphaFunc AlphaRef" holds.
    bool AlphaTest = false;
    float AlphaRef = 0.5f;
    uint32_t AlphaFunc = eCmpGreaterEqual;
    // The finest detail the draw's textures are shown at (see
    // SizeToTextureLevel): a texture with mip levels is sampled from its
    // coarsest level that still has 2^level texels along its larger side, so
    // a picture drawn at a known size shows the level made for that size.
    // kFullTextureLevel leaves the choice to the sampler.
    unsigned TextureLevel() const { return m_textureLevel; }
    void TextureLevel(unsigned level) { m_textureLevel = std::min(level, kFullTextureLevel); }
    // The six view planes (left, right, bottom, top, near, far) of the last
    // camera applied, pointing inwards.
    Objects::AutoPtr<Objects::XPlaneSet<float>> ViewPlanes;

    void AlphaTestEnable(bool on) { AlphaTest = on; }
    bool AlphaTestEnabled() const { return AlphaTest; }
    void AlphaTestFunction(uint32_t f) { AlphaFunc = f; }
    uint32_t AlphaTestFunction() const { return AlphaFunc; }
    void AlphaTestReference(float r) { AlphaRef = r; }
    float AlphaTestReference() const { return AlphaRef; }

    // View and projection from the camera (nothing for null), with the view
    // planes, eye position and direction that follow from them.
    void ApplyCamera(const IRenderCamera* camera);
    void SetViewProjection(const Objects::ADevMatrix& view, const Objects::ADevMatrix& projection);
    const vec3<float>& ViewPosition() const { return m_eye; }
    const vec3<float>& ViewDirection() const { return m_dir; }
    // Per view plane, the box corner farthest along the plane's normal: bit 0
    // set takes the maximum x, bit 1 the maximum y, bit 2 the maximum z.
    const int* FarthestCorners() const { return m_corners; }
    // World point to target coordinates: x and y in pixels of a target of
    // width by height (row 0 at the top), z the depth 0..1. False behind the
    // eye.
    bool Project(const vec3<float>& p, unsigned width, unsigned height, vec3<float>* out) const;

    // Effect state.
    void OverrideEffectInstance(EffectInstance* instance);
    EffectInstance* OverrideEffectInstance() const { return m_override.Get(); }
    // Making another effect's instance active terminates the previous effect.
    void ActiveEffectInstance(EffectInstance* instance);
    EffectInstance* ActiveEffectInstance() const { return m_active.Get(); }
    void GlobalGraphicScheme(GraphicScheme* scheme);
    GraphicScheme* ActiveGraphicScheme() const { return m_scheme.Get(); }
    // The lights a pass is lit with; none: the scheme's first lights.
    void ActiveLightSet(const LightSet* set) { m_lightSet = set; }
    const LightSet* ActiveLightSet() const { return m_lightSet; }
    const vec4<float>& ExtraColorAndAlpha() const { return m_extra; }
    void ExtraColorAndAlpha(const vec4<float>& c) { m_extra = c; }
    bool LocalViewer() const { return m_localViewer; }
    void LocalViewer(bool on) { m_localViewer = on; }
    int DepthPriority() const { return m_depthPriority; }
    void DepthPriority(int p) { m_depthPriority = p; }
    float UnlitScale() const { return m_unlitScale; }
    void UnlitScale(float s) { m_unlitScale = s; }
    // Planes (a, b, c, d) in world space; a pixel is clipped where a x + b y
    // + c z + d < 0 for an enabled plane. At most six are used.
    Objects::XPlaneSet<float>* ClippingPlanes() const { return m_clip.Get(); }
    void ClippingPlanes(Objects::XPlaneSet<float>* planes) { m_clip = planes; }

    // Draws mesh with the override instance, else instance, else the stock
    // default effect: the effect is activated and updated, then every pass
    // it reports is drawn.
    bool DrawGeometry(SimpleMesh& mesh, EffectInstance* instance);
    // Ends the active effect (at the end of a run of draws).
    void FinishEffects();

    // Compiled effects bind one of their passes with the values to draw it
    // with; mesh draws use the bound pass until it is unbound. The binding
    // does not count the effect or the values: whoever binds keeps both for
    // as long as the pass is bound (the instance being drawn holds them).
    void BindPass(ShaderEffect* effect, unsigned pass, const EffectInstance* values) {
        m_passEffect = effect;
        m_pass = pass;
        m_passValues = values;
    }
    void UnbindPass() {
        m_passEffect = nullptr;
        m_passValues = nullptr;
        m_pass = 0;
    }
    ShaderEffect* BoundEffect() const { return m_passEffect; }
    unsigned BoundPass() const { return m_pass; }
    const EffectInstance* BoundValues() const { return m_passValues; }

private:
    AVirtualDevice* m_device;
    vec3<float> m_eye{0, 0, 0}, m_dir{0, 0, 1};
    int m_corners[6] = {0, 0, 0, 0, 0, 0};
    Objects::AutoPtr<EffectInstance> m_override, m_active;
    Objects::AutoPtr<IRenderEffect> m_activeEffect;
    Objects::AutoPtr<GraphicScheme> m_scheme;
    const LightSet* m_lightSet = nullptr;
    vec4<float> m_extra{1, 1, 1, 1};
    bool m_localViewer = true;
    int m_depthPriority = 0;
    float m_unlitScale = 1.0f;
    unsigned m_textureLevel = kFullTextureLevel;
    Objects::AutoPtr<Objects::XPlaneSet<float>> m_clip;
    ShaderEffect* m_passEffect = nullptr;
    unsigned m_pass = 0;
    const EffectInstance* m_passValues = nullptr;
};

} // namespace Devices
} // namespace Vesk
