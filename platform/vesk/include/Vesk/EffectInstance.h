#pragma once
// Effect instances: the values one object is drawn with, by parameter of its
// effect, with a dirty mark per value; a transparency flag; effect data an
// effect may attach (nested data holds an instance of another effect).

#include "Vesk/Effect.h"
#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {

class EffectInstance;

class VESK_EXPORT AEffectData : public Objects::IBaseInterface {
public:
    virtual AEffectData* Clone() const = 0;
};

// Effect data that holds an instance of another effect (a front effect's
// compiled variant).
class VESK_EXPORT NestedEffectData : public AEffectData {
public:
    explicit NestedEffectData(EffectInstance* instance);
    EffectInstance* Instance() const { return m_instance.Get(); }
    AEffectData* Clone() const override;

private:
    Objects::AutoPtr<EffectInstance> m_instance;
};

class VESK_EXPORT EffectInstance : public Objects::IBaseInterface, public Objects::IClone {
public:
    EffectInstance(IRenderEffect* effect, int number);
    EffectInstance(const EffectInstance& o);
    EffectInstance& operator=(const EffectInstance&) = delete;
    ~EffectInstance() override;

    IRenderEffect* Effect() const { return m_effect; }
    int Number() const { return m_number; }
    // The values by parameter index of the effect's parameter set. Effects
    // update them and their dirty marks on const instances.
    ParameterValues& Values() const { return m_values; }
    int ParameterIndex(const Objects::Intern& name) const;

    // Values by parameter name: a missing name or a value of another type
    // gives a warning and changes nothing; true when stored.
    bool SetFloat(const Objects::Intern& name, float v);
    bool SetFloat2(const Objects::Intern& name, const vec2<float>& v);
    bool SetFloat3(const Objects::Intern& name, const vec3<float>& v);
    bool SetFloat4(const Objects::Intern& name, const vec4<float>& v);
    bool SetMatrix(const Objects::Intern& name, const mat4<float>& m);
    bool SetBool(const Objects::Intern& name, bool v);
    bool SetInt(const Objects::Intern& name, int v);
    bool SetTexture(const Objects::Intern& name, TextureInstance* t);
    // A raster or target, wrapped in a new texture instance; null clears.
    bool SetRaster(const Objects::Intern& name, IBaseRaster* raster);
    bool SetSampler(const Objects::Intern& name, ASamplerState* s);
    bool SetObject(const Objects::Intern& name, Objects::IBaseInterface* o);

    // Whether the object is drawn as transparent in this context; the base
    // answers the transparency flag.
    virtual bool IsTransparent(const ADrawContext& ctx) const;
    void IsTransparent(bool flag) { m_transparent = flag; }
    bool TransparencyFlag() const { return m_transparent; }

    // The textures among the values, in the effect's texture order.
    virtual unsigned TextureCount() const;
    virtual TextureInstance* Texture(unsigned i) const;
    Objects::AutoPtr<AVertexFormat> RequiredVertexFormat() const;
    virtual float MarginSize() const { return 0.0f; }
    // Activates the effect on the context and updates it with this instance.
    virtual void Apply(ADrawContext& ctx) const;

    AEffectData* EffectData() const { return m_data.Get(); }
    void EffectData(AEffectData* data) const { m_data = data; }

    // A copy with the same values, transparency flag and a clone of the
    // effect data.
    Objects::IBaseInterface* Clone() const override;
    void* GetInterface(const Objects::Intern& name) override;
    const Objects::Intern& ClassName() const override;

    // For an effect's own default instance: it stops counting its effect,
    // which holds it (the two would otherwise keep each other alive).
    void WeakenEffectReference();

private:
    IRenderEffect* m_effect;
    bool m_countsEffect = true;
    int m_number;
    mutable ParameterValues m_values;
    mutable Objects::AutoPtr<AEffectData> m_data;
    bool m_transparent = false;
};

// Instances of many layers, the value of an effect-instance-array parameter.
class VESK_EXPORT EffectInstanceArray : public Objects::IBaseInterface {
public:
    std::vector<Objects::AutoPtr<EffectInstance>> Items;
};

} // namespace Devices
} // namespace Vesk
