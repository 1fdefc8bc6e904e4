#pragma once
// Rasters: textures (CPU copy plus lazily made GL texture), render targets
// (GL only, read back on demand), samplers and texture instances.

#include <cstdint>
#include <string>
#include <vector>

#include "Vesk/Formats.h"
#include "Vesk/Math.h"
#include "Vesk/Resource.h"

namespace Vesk {
namespace Devices {

class AVirtualDevice;
class ATarget;

// A level of a texture or target that can be read (and, for textures,
// written). Map gives the data and the row pitch; row 0 is the top row.
class VESK_EXPORT IMappableRaster : public Objects::IBaseInterface {
public:
    virtual unsigned Width() const = 0;
    virtual unsigned Height() const = 0;
    virtual uint32_t Format() const = 0;
    virtual bool Map(uint32_t mode, void** data, unsigned* pitch) = 0;
    virtual void Unmap() = 0;
};

class VESK_EXPORT IBaseRaster : public ADeviceResource {
public:
    virtual unsigned Width() const = 0;
    virtual unsigned Height() const = 0;
    virtual uint32_t Format() const = 0;
    virtual bool IsTarget() const { return false; }
};

class VESK_EXPORT ASimpleTexture : public IBaseRaster {
public:
    // levels may be 0 for a full chain. data, when given, holds level 0 of every
    // face, face after face; other levels start zeroed.
    ASimpleTexture(unsigned width, unsigned height, unsigned depth, uint32_t format,
                   unsigned levels, uint32_t type = eTexture2D, const void* data = nullptr,
                   uint32_t access = 1);
    unsigned Width() const override { return m_width; }
    unsigned Height() const override { return m_height; }
    unsigned Depth() const { return m_depth; }
    uint32_t Format() const override { return m_format; }
    unsigned Levels() const { return m_levels; }
    uint32_t Type() const { return m_type; }
    unsigned Faces() const { return m_type == eTextureCube ? 6 : 1; }
    uint32_t AccessFlags() const { return m_access; }
    const Objects::Intern& FileName() const { return m_fileName; }
    void SetFileName(const Objects::Intern& n) { m_fileName = n; }
    unsigned LevelWidth(unsigned level) const;
    unsigned LevelHeight(unsigned level) const;

    // Copies bytes into a level (rows tightly packed); false on a size mismatch.
    bool SetLevelData(unsigned face, unsigned level, const void* data, std::size_t bytes);
    std::vector<uint8_t> LevelData(unsigned face, unsigned level) const;
    // Mappable raster of a level of a face; mapping never calls GL.
    Objects::AutoPtr<IMappableRaster> SubRaster(unsigned level, unsigned face = 0);
    bool MapLevel(unsigned face, unsigned level, uint32_t mode, void** data, unsigned* pitch);
    void UnmapLevel();

    // Writes the texture as a DDS file (2D with all levels, or a cube map)
    // through the installed DDS codec (Sys::DdsCodec).
    bool Save(const std::wstring& path) const;
    // Reads a DDS file through the installed codec; null with a warning when
    // it cannot, or when what the codec gives does not fit its description.
    static Objects::AutoPtr<ASimpleTexture> Load(const std::wstring& path);

private:
    friend class AVirtualDevice;
    std::size_t Offset(unsigned face, unsigned level) const;
    unsigned m_width, m_height, m_depth, m_levels;
    uint32_t m_format, m_type, m_access;
    Objects::Intern m_fileName;
    std::vector<uint8_t> m_data; // face-major, level-minor
    std::size_t m_faceBytes = 0;
    uint32_t m_mappedMode = 0;
};

// Colour or depth-stencil render target. Lives in GL; mapping reads it back
// (resolving a multisampled target) under the GL lock.
class VESK_EXPORT ATarget : public IBaseRaster {
public:
    ATarget(AVirtualDevice* device, unsigned width, unsigned height, uint32_t format,
            unsigned samples, unsigned quality, bool depth, bool window);
    ~ATarget() override;
    unsigned Width() const override { return m_width; }
    unsigned Height() const override { return m_height; }
    uint32_t Format() const override { return m_format; }
    bool IsTarget() const override { return true; }
    bool IsDepth() const { return m_depthTarget; }
    bool IsWindow() const { return m_window; }
    unsigned SampleCount() const { return m_samples; }
    unsigned SampleQuality() const { return m_quality; }
    // Null once the device is gone.
    AVirtualDevice* Device() const { return m_link ? m_link->device.load() : nullptr; }
    // Level-0 raster for reading: colour as stored, depth as 32-bit floats 0..1.
    Objects::AutoPtr<IMappableRaster> MappableRaster(unsigned level = 0);
    // Window targets: reads the frame into memory for the view to show.
    bool Present();
    const std::vector<uint8_t>& PresentedPixels() const { return m_presented; }
    unsigned PresentCount() const { return m_presentCount; }

private:
    friend class AVirtualDevice;
    std::shared_ptr<DeviceLink> m_link;
    unsigned m_width, m_height, m_samples, m_quality;
    uint32_t m_format;
    bool m_depthTarget, m_window;
    std::vector<uint8_t> m_presented;
    std::vector<uint8_t> m_presentSpare;
    unsigned m_presentCount = 0;
};

// The texture level that covers a texture shown at size texels along its
// larger side: the exponent of the largest power of two not above size (0 for
// 0 and 1), at most kFullTextureLevel. Callers that want the smallest power of
// two holding size pass 2 * size - 1.
constexpr unsigned kFullTextureLevel = 15;
VESK_EXPORT unsigned SizeToTextureLevel(unsigned size);

class VESK_EXPORT ASamplerState : public Objects::IBaseInterface {
public:
    ASamplerState() = default;
    ASamplerState(uint32_t filter, uint32_t u, uint32_t v, uint32_t w)
        : m_filter(filter), m_u(u), m_v(v), m_w(w) {}
    uint32_t Filter() const { return m_filter; }
    void Filter(uint32_t f) { m_filter = f; }
    int MaxAnisotropy() const { return m_maxAniso; }
    void MaxAnisotropy(int a) { m_maxAniso = a; }
    uint32_t AddressU() const { return m_u; }
    uint32_t AddressV() const { return m_v; }
    uint32_t AddressW() const { return m_w; }
    void AddressU(uint32_t a) { m_u = a; }
    void AddressV(uint32_t a) { m_v = a; }
    void AddressW(uint32_t a) { m_w = a; }
    const vec4<float>& BorderColor() const { return m_border; }
    void BorderColor(const vec4<float>& c) { m_border = c; }
    bool operator==(const ASamplerState& o) const;

private:
    uint32_t m_filter = eFilterLinear, m_u = eAddressWrap, m_v = eAddressWrap, m_w = eAddressWrap;
    int m_maxAniso = 1;
    vec4<float> m_border;
};

// A raster as an effect uses it: sampler, texture-coordinate transform and tint.
class VESK_EXPORT TextureInstance : public Objects::IBaseInterface {
public:
    TextureInstance() = default;
    explicit TextureInstance(const Objects::AutoPtr<IBaseRaster>& raster,
                             const Objects::AutoPtr<ASamplerState>& sampler = nullptr);
    const Objects::AutoPtr<IBaseRaster>& Raster() const { return m_raster; }
    void Raster(const Objects::AutoPtr<IBaseRaster>& r) {
        m_raster = r;
        m_dirty = true;
    }
    const Objects::AutoPtr<ASamplerState>& SamplerState() const { return m_sampler; }
    void SamplerState(const Objects::AutoPtr<ASamplerState>& s) {
        m_sampler = s;
        m_dirty = true;
    }
    const mat4<float>& Transform() const { return m_transform; }
    void Transform(const mat4<float>& m) {
        m_transform = m;
        m_dirty = true;
    }
    const vec3<float>& Brightness() const { return m_brightness; }
    void Brightness(const vec3<float>& b) {
        m_brightness = b;
        m_dirty = true;
    }
    bool Invert() const { return m_invert; }
    void Invert(bool i) { m_invert = i; }
    bool IsDirty() const { return m_dirty; }
    void MarkClean() { m_dirty = false; }

private:
    Objects::AutoPtr<IBaseRaster> m_raster;
    Objects::AutoPtr<ASamplerState> m_sampler;
    mat4<float> m_transform;
    vec3<float> m_brightness{1, 1, 1};
    bool m_invert = false;
    bool m_dirty = true;
};

} // namespace Devices
} // namespace Vesk
