#pragma once
// Render effects. An effect draws geometry in passes with the values of an
// effect instance. Drawing with an effect runs, on the draw context:
//   Activate (once while the effect stays active), Update with the
//   instance, then for each of GetPassCount passes ActivatePass and the
//   draw, then PassesFinished.
// Making another effect active terminates the previous one.
//
// ARenderEffect keeps what every effect has: its parameters (name, type,
// initial value, range), the texture parameters among them, the activation
// state, a counter numbering its instances and a default instance.

#include <atomic>
#include <vector>

#include "Vesk/Parameters.h"
#include "Vesk/Resource.h"
#include "Vesk/VertexFormat.h"

namespace Vesk {
namespace Devices {

class ADrawContext;
class AVirtualDevice;
class EffectInstance;
class GraphicScheme;
class LightSetList;

class VESK_EXPORT IRenderEffect : public Objects::IBaseInterface {
public:
    // The vertex fields the effect reads for this instance (null: the
    // default instance); null when the effect cannot tell.
    virtual Objects::AutoPtr<AVertexFormat>
    RequiredVertexFormat(const EffectInstance* instance) const = 0;
    // A new instance (count 0: the caller's first counted reference owns it).
    virtual EffectInstance* NewInstance() = 0;
    virtual bool Activate(ADrawContext& ctx, bool flag) = 0;
    virtual void Terminate() = 0;
    virtual void Update(ADrawContext& ctx, const EffectInstance* instance) = 0;
    virtual unsigned GetPassCount(const ADrawContext& ctx) const = 0;
    virtual bool ActivatePass(ADrawContext& ctx, unsigned pass) = 0;
    virtual void PassesFinished(ADrawContext& ctx) = 0;
    // Groups the scheme's lights into the sets its passes are lit with; null
    // when the effect lights all at once.
    virtual LightSetList* CreateLightSets(GraphicScheme* scheme) = 0;

    virtual AParameterSet* Parameters() const = 0;
    virtual unsigned TextureCount() const = 0;
    // Parameter index of the effect's texture number i, or -1.
    virtual int TextureIndex(unsigned i) const = 0;
    virtual EffectInstance* DefaultInstance() = 0;
    virtual AVirtualDevice* VirtualDevice() const = 0;
    // The stock name or the effect file the effect came from.
    virtual const Objects::Intern& EffectName() const = 0;
};

class VESK_EXPORT ARenderEffect : public IRenderEffect {
public:
    explicit ARenderEffect(AVirtualDevice* device, const Objects::Intern& name = Objects::Intern());
    ~ARenderEffect() override;
    ARenderEffect(const ARenderEffect&) = delete;
    ARenderEffect& operator=(const ARenderEffect&) = delete;

    Objects::AutoPtr<AVertexFormat>
    RequiredVertexFormat(const EffectInstance* instance) const override;
    EffectInstance* NewInstance() override;
    // Sets the activation state; returns at once when it is set already.
    bool Activate(ADrawContext& ctx, bool flag) override;
    void Terminate() override;
    void Update(ADrawContext& ctx, const EffectInstance* instance) override;
    unsigned GetPassCount(const ADrawContext& ctx) const override;
    bool ActivatePass(ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(ADrawContext& ctx) override;
    LightSetList* CreateLightSets(GraphicScheme* scheme) override;

    AParameterSet* Parameters() const override { return m_params.Get(); }
    unsigned TextureCount() const override { return unsigned(m_textures.size()); }
    int TextureIndex(unsigned i) const override;
    EffectInstance* DefaultInstance() override;
    AVirtualDevice* VirtualDevice() const override;
    const Objects::Intern& EffectName() const override { return m_name; }

    bool IsActivated() const { return m_activated; }
    // The number the next instance gets; each call counts one up.
    int NextInstanceNumber() { return m_instances.fetch_add(1); }
    int InstanceCounter() const { return m_instances.load(); }

protected:
    // Registration of the effect's own parameters, in index order; each
    // returns the parameter's index.
    int AddParameter(const Objects::AutoPtr<AParameter>& p,
                     const ParameterValue& initial = ParameterValue());
    int AddFloat(const Objects::Intern& name, float value, float minimum, float maximum,
                 float step = 0.1f);
    int AddColor(const Objects::Intern& name, const vec3<float>& value);
    int AddVector(const Objects::Intern& name, AParameter::EType type, const float* values);
    int AddBool(const Objects::Intern& name, bool value);
    int AddInt(const Objects::Intern& name, int value);
    int AddMatrix(const Objects::Intern& name, const mat4<float>& value);
    int AddTexture(const Objects::Intern& name, AParameter::EType type = AParameter::texture2Param);
    // Lists the texture parameters (call after the last registration).
    void InitializeTextureIndexMap();
    void SetRequiredVertexFormat(const Objects::AutoPtr<AVertexFormat>& f) { m_format = f; }
    const std::shared_ptr<DeviceLink>& Link() const { return m_link; }

private:
    std::shared_ptr<DeviceLink> m_link;
    Objects::Intern m_name;
    Objects::AutoPtr<AParameterSet> m_params;
    std::vector<int> m_textures;
    Objects::AutoPtr<AVertexFormat> m_format;
    Objects::AutoPtr<EffectInstance> m_default;
    std::atomic<int> m_instances{0};
    bool m_activated = false;
};

} // namespace Devices
} // namespace Vesk
