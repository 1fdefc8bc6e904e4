#pragma once

#include <map>
#include <memory>

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/EffectInstance.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The last full-screen step of a frame: the scene image, with the highlighting mask laid over
// it when one is given, through the chosen colour filter into the output target. Every
// combination is compiled when the pass is made.
class SVVISUAL_EXPORT BlendRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;
    // 0: the mask over the scene; any other value: both textures half and half.
    using BlendMode = int;
    // Variant key (bit 0 no mask, 1 grayscale, 2 sepia, 3 brightness/contrast) to instance.
    using EffectMap = std::map<int, Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>>;

    enum KeyBit { NoSecondTexture = 1, Grayscale = 2, Sepia = 4, BrightnessContrast = 8 };

    BlendRenderer(const DevicePtr& device, BlendMode mode);
    BlendRenderer(const BlendRenderer& other);
    BlendRenderer& operator=(const BlendRenderer& other);
    virtual ~BlendRenderer();

    void setMode(BlendMode mode) { m_mode = mode; }
    BlendMode getMode() const { return m_mode; }
    void setColorFilter(VisOptions::ColorFilter filter) { m_filter = filter; }
    VisOptions::ColorFilter getColorFilter() const { return m_filter; }
    void setContrast(float c) { m_contrast = c; }
    float contrast() const { return m_contrast; }
    void setBrightness(float b) { m_brightness = b; }
    float brightness() const { return m_brightness; }

    bool postProcessingActive() const;
    void render(const TargetPtr& first, const TargetPtr& mask, const TargetPtr& destination);

    // The key the next render with or without a mask uses.
    int variantKey(bool withMask) const;
    const EffectMap& variants() const { return *m_variants; }

private:
    DevicePtr m_device;
    std::shared_ptr<EffectMap> m_variants;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_drawContext;
    BlendMode m_mode;
    VisOptions::ColorFilter m_filter = 0;
    float m_contrast = 0.0f;
    float m_brightness = 0.0f;
};

} // namespace orv
