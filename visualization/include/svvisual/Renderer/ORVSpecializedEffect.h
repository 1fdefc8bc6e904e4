#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Vesk/Effect.h"
#include "Vesk/EffectInstance.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ORVSpecializedEffectInstance;
class SpecializedEffectTable;
struct SpecializedEffect;

// A front over the compiled variants of one effect file: the variant an instance's values and
// the drawing context select is current, and activation and passes go to it. The effect that
// derives fills the table, says which key an instance needs and translates the instance's
// values into the variant's parameters.
class SVVISUAL_EXPORT ORVSpecializedEffect : public Vesk::Devices::ARenderEffect {
public:
    ~ORVSpecializedEffect() override;

    bool Activate(Vesk::Devices::ADrawContext& ctx, bool flag) override;
    void Terminate() override;
    unsigned GetPassCount(const Vesk::Devices::ADrawContext& ctx) const override;
    bool ActivatePass(Vesk::Devices::ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(Vesk::Devices::ADrawContext& ctx) override;
    // The vertex format of the variant the instance's values select (without an instance: the
    // current variant's, else the default instance's); none for an instance of another kind or
    // a variant that does not compile.
    Vesk::Objects::AutoPtr<Vesk::Devices::AVertexFormat>
    RequiredVertexFormat(const Vesk::Devices::EffectInstance* instance) const override;
    // Makes the variant of the instance's key in ctx current and hands it the instance's
    // values (all of them when the variant's own instance is new, else those that changed).
    void Update(Vesk::Devices::ADrawContext& ctx,
                const Vesk::Devices::EffectInstance* instance) override;

    // The effect file chosen for the device (empty for an unknown kind of device).
    const std::wstring& EffectFile() const;
    // The current variant, or none.
    const SpecializedEffect* CurrentSpecialization() const { return m_current; }
    SpecializedEffectTable& Table() const { return *m_table; }

protected:
    ORVSpecializedEffect(Vesk::Devices::AVirtualDevice* device, const Vesk::Objects::Intern& name);

    // The instance as one of this effect's own kind, or null.
    virtual const ORVSpecializedEffectInstance*
    OwnInstance(const Vesk::Devices::EffectInstance* instance) const = 0;
    // The key of the variant whose vertex format the instance needs, with no context.
    virtual std::uint32_t FormatKey(const ORVSpecializedEffectInstance& instance) const = 0;
    // The key of the variant that draws the instance in ctx.
    virtual std::uint32_t DrawKey(const Vesk::Devices::ADrawContext& ctx,
                                  const ORVSpecializedEffectInstance& instance) const = 0;
    // Copies the source's values into the current variant's instance: all of them with
    // `force`, else those marked changed.
    virtual void TranslateValues(const Vesk::Devices::EffectInstance& source,
                                 Vesk::Devices::EffectInstance& nested, bool force) const = 0;

    // For TranslateValues: the current variant's index of the table's parameter name `name`
    // (negative: the variant lacks it).
    int VariantIndex(int name) const;
    // The texture, its sampler and its transform, into the current variant's parameters of
    // those names.
    void TranslateTexture(Vesk::Devices::ParameterValues& to, Vesk::Devices::TextureInstance* tex,
                          int textureName, int samplerName, int transformName) const;
    // The distance at which instances are gone (the value `endID` of `from`), and where their
    // fade begins, into the current variant's parameters of those names.
    void TranslateInstanceFade(const Vesk::Devices::ParameterValues& from,
                               Vesk::Devices::ParameterValues& to, int endID, int endName,
                               int startName) const;

    std::unique_ptr<SpecializedEffectTable> m_table;
    SpecializedEffect* m_current = nullptr;
};

// An instance of a specialized effect: its values, and the key of the variant that drew it
// last.
class SVVISUAL_EXPORT ORVSpecializedEffectInstance : public Vesk::Devices::EffectInstance {
public:
    std::uint32_t CachedKey() const { return m_key; }

    // Instanced draws only: where the fade of instances begins, as a share of the eye distance
    // at which they are gone.
    static constexpr float InstanceFadeStartShare = 0.7f;

protected:
    ORVSpecializedEffectInstance(Vesk::Devices::IRenderEffect* effect, int number);
    ORVSpecializedEffectInstance(const ORVSpecializedEffectInstance& o);

    // The end of Clone for `copy`, a new instance of the same effect given the values to keep:
    // the transparency flag and the effect data are copied too.
    Vesk::Objects::IBaseInterface* FinishClone(ORVSpecializedEffectInstance* copy) const;

    mutable std::uint32_t m_key = 0;

private:
    friend class ORVSpecializedEffect;
};

} // namespace orv
