/*
 * Keeps texture pixels in main memory and gives access to them by copy, by mapping or through DDS
 * files. A texture holds its faces one after another in a single block, each face with its full
 * run of levels, and one mutex guards that block. Changes to the pixels mark the texture dirty.
 * Render targets hold no such block: their rasters and Present read the pixels back through the
 * device.
 */
#include "Vesk/Textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Vesk/Device.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::ObjModel;

namespace {

// Counts the levels down to 1x1 by halving the longer side: 256x64 gives 9, and 5x3 gives 3 (5, 2,
// 1). A size of 0 gives 1.
unsigned FullChain(unsigned w, unsigned h) {
    unsigned n = 1;
    for (unsigned s = std::max(w, h); s > 1; s >>= 1)
        ++n;
    return n;
}

// One level of one face as a raster. It holds a reference to the texture, and its destructor
// unmaps, so a forgotten Unmap does not leave the texture locked once the raster is gone.
class TextureLevelRaster : public IMappableRaster {
public:
    TextureLevelRaster(ASimpleTexture* t, unsigned level, unsigned face)
        : m_tex(t), m_level(level), m_face(face) {}
    ~TextureLevelRaster() override { Unmap(); }
    unsigned Width() const override { return m_tex->LevelWidth(m_level); }
    unsigned Height() const override { return m_tex->LevelHeight(m_level); }
    uint32_t Format() const override { return m_tex->Format(); }
    bool Map(uint32_t mode, void** data, unsigned* pitch) override {
        // A second Map on this raster is refused here; passed on, it would wait for a mutex that
        // the first one still holds.
        if (m_mapped)
            return false;
        m_mapped = m_tex->MapLevel(m_face, m_level, mode, data, pitch);
        return m_mapped;
    }
    void Unmap() override {
        if (!m_mapped)
            return;
        m_tex->UnmapLevel();
        m_mapped = false;
    }

private:
    AutoPtr<ASimpleTexture> m_tex;
    unsigned m_level, m_face;
    bool m_mapped = false;
};

// Reads the target back when mapped; multisampled targets arrive resolved.
class TargetRaster : public IMappableRaster {
public:
    explicit TargetRaster(ATarget* t) : m_target(t) {}
    unsigned Width() const override { return m_target->Width(); }
    unsigned Height() const override { return m_target->Height(); }
    uint32_t Format() const override {
        // Depth is reported as R32F whatever format the target itself has.
        return m_target->IsDepth() ? uint32_t(eFormatR32F) : m_target->Format();
    }
    bool Map(uint32_t mode, void** data, unsigned* pitch) override {
        // Mapping is read-only, since written pixels would have no way back to the target. The
        // data pointer refers to m_pixels and is good until the next Map or the end of the raster,
        // which is why Unmap has nothing to do.
        if ((mode & eMapWrite) || !(mode & eMapRead) || !m_target->Device())
            return false;
        if (!m_target->Device()->ReadTarget(m_target.Get(), &m_pixels, &m_pitch))
            return false;
        *data = m_pixels.data();
        *pitch = m_pitch;
        return true;
    }
    void Unmap() override {}

private:
    AutoPtr<ATarget> m_target;
    std::vector<uint8_t> m_pixels;
    unsigned m_pitch = 0;
};

} // namespace

// Adds up the levels of one face and multiplies by the faces. RGBA8 at 4x4 with 3 levels takes 64
// + 16 + 4 = 84 bytes, and 504 as a cube.
std::size_t DdsImage::ExpectedBytes() const {
    std::size_t bytes = 0;
    for (unsigned l = 0; l < levels; ++l)
        bytes +=
            FormatInfo::LevelBytes(format, std::max(1u, width >> l), std::max(1u, height >> l));
    return bytes * faces;
}

IDdsCodec::~IDdsCodec() = default;

// ---- simple texture ----

ASimpleTexture::ASimpleTexture(unsigned width, unsigned height, unsigned depth, uint32_t format,
                               unsigned levels, uint32_t type, const void* data, uint32_t access)
    : m_width(std::max(1u, width)), m_height(std::max(1u, height)), m_depth(std::max(1u, depth)),
      m_levels(levels == 0 ? FullChain(width, height) : std::min(levels, FullChain(width, height))),
      m_format(format),
      m_type(type == eTextureCube ? uint32_t(eTextureCube) : uint32_t(eTexture2D)),
      m_access(access) {
    for (unsigned l = 0; l < m_levels; ++l)
        m_faceBytes += FormatInfo::LevelBytes(m_format, LevelWidth(l), LevelHeight(l));
    m_data.assign(m_faceBytes * Faces(), 0);
    // The caller's data holds level 0 of each face, back to back. The smaller levels stay zero
    // until they are written.
    if (data) {
        const std::size_t level0 = FormatInfo::LevelBytes(m_format, m_width, m_height);
        for (unsigned f = 0; f < Faces(); ++f)
            std::memcpy(m_data.data() + Offset(f, 0),
                        static_cast<const uint8_t*>(data) + level0 * f, level0);
    }
}

unsigned ASimpleTexture::LevelWidth(unsigned l) const {
    return std::max(1u, m_width >> l);
}
unsigned ASimpleTexture::LevelHeight(unsigned l) const {
    return std::max(1u, m_height >> l);
}

// Faces are the outer order and levels the inner one. With 84 bytes per face as for 4x4 RGBA8 with
// 3 levels, face 1 level 1 starts at 84 + 64 = 148.
std::size_t ASimpleTexture::Offset(unsigned face, unsigned level) const {
    std::size_t off = m_faceBytes * face;
    for (unsigned l = 0; l < level; ++l)
        off += FormatInfo::LevelBytes(m_format, LevelWidth(l), LevelHeight(l));
    return off;
}

bool ASimpleTexture::SetLevelData(unsigned face, unsigned level, const void* data,
                                  std::size_t bytes) {
    if (face >= Faces() || level >= m_levels || !data)
        return false;
    // The size must match exactly; a partial level is refused and leaves the texture unchanged.
    if (bytes != FormatInfo::LevelBytes(m_format, LevelWidth(level), LevelHeight(level)))
        return false;
    std::lock_guard<std::mutex> g(m_dataLock);
    std::memcpy(m_data.data() + Offset(face, level), data, bytes);
    MarkDirty();
    return true;
}

std::vector<uint8_t> ASimpleTexture::LevelData(unsigned face, unsigned level) const {
    if (face >= Faces() || level >= m_levels)
        return {};
    std::lock_guard<std::mutex> g(m_dataLock);
    auto begin = m_data.begin() + std::ptrdiff_t(Offset(face, level));
    return std::vector<uint8_t>(
        begin, begin + std::ptrdiff_t(FormatInfo::LevelBytes(m_format, LevelWidth(level),
                                                             LevelHeight(level))));
}

AutoPtr<IMappableRaster> ASimpleTexture::SubRaster(unsigned level, unsigned face) {
    if (level >= m_levels || face >= Faces())
        return {};
    return AutoPtr<IMappableRaster>(new TextureLevelRaster(this, level, face));
}

bool ASimpleTexture::MapLevel(unsigned face, unsigned level, uint32_t mode, void** data,
                              unsigned* pitch) {
    if (face >= Faces() || level >= m_levels || mode == 0 || mode > eMapReadWrite)
        return false;
    // The lock stays held until UnmapLevel, which must run on the same thread. In between, that
    // thread must not call SetLevelData, LevelData, Save or another mapping of this texture, as
    // each of them takes the same mutex.
    m_dataLock.lock();
    m_mappedMode = mode;
    *data = m_data.data() + Offset(face, level);
    *pitch = unsigned(FormatInfo::RowPitch(m_format, LevelWidth(level)));
    return true;
}

void ASimpleTexture::UnmapLevel() {
    // A mode of 0 means that nothing is mapped, so the mutex must not be unlocked.
    if (m_mappedMode == 0)
        return;
    if (m_mappedMode & eMapWrite)
        MarkDirty();
    m_mappedMode = 0;
    m_dataLock.unlock();
}

bool ASimpleTexture::Save(const std::wstring& path) const {
    IDdsCodec* codec = Sys::DdsCodec();
    if (!codec) {
        ObjModel::Warning(L"no DDS codec installed: texture not written", path);
        return false;
    }
    DdsImage image;
    image.width = m_width;
    image.height = m_height;
    image.levels = m_levels;
    image.faces = Faces();
    image.format = m_format;
    {
        // The pixels are copied under the lock and written afterwards, so slow file access does
        // not block other users of the texture.
        std::lock_guard<std::mutex> g(m_dataLock);
        image.data = m_data;
    }
    std::wstring error;
    if (!codec->Write(path, image, &error)) {
        ObjModel::Warning(L"DDS file could not be written", path + L": " + error);
        return false;
    }
    return true;
}

AutoPtr<ASimpleTexture> ASimpleTexture::Load(const std::wstring& path) {
    IDdsCodec* codec = Sys::DdsCodec();
    if (!codec) {
        ObjModel::Warning(L"no DDS codec installed: file not read", path);
        return {};
    }
    DdsImage image;
    std::wstring error;
    if (!codec->Read(path, &image, &error)) {
        ObjModel::Warning(L"DDS file could not be read", path + L": " + error);
        return {};
    }
    const bool cube = image.faces == 6;
    // The checks come before the constructor because it would clamp a zero size or too many levels
    // in silence, and the texture would then differ from the file.
    if (image.width == 0 || image.height == 0 || (image.faces != 1 && !cube) ||
        !FormatInfo::IsKnown(image.format) || FormatInfo::IsDepth(image.format) ||
        image.levels == 0 || image.levels > FullChain(image.width, image.height) ||
        (cube && image.width != image.height)) {
        ObjModel::Warning(L"DDS layout not supported", path);
        return {};
    }
    AutoPtr<ASimpleTexture> t(new ASimpleTexture(image.width, image.height, 1, image.format,
                                                 image.levels, cube ? eTextureCube : eTexture2D,
                                                 nullptr));
    // Offset trusts the block to have the computed size, so a shorter one would lead to reads past
    // its end.
    if (image.data.size() != t->m_data.size()) {
        ObjModel::Warning(L"DDS data does not match its description", path);
        return {};
    }
    t->m_data = std::move(image.data);
    t->MarkDirty();
    return t;
}

// ---- target ----

ATarget::ATarget(AVirtualDevice* device, unsigned width, unsigned height, uint32_t format,
                 unsigned samples, unsigned quality, bool depth, bool window)
    : m_link(device ? device->Link() : nullptr), m_width(width), m_height(height),
      m_samples(samples), m_quality(quality), m_format(format), m_depthTarget(depth),
      m_window(window) {}

ATarget::~ATarget() = default;

AutoPtr<IMappableRaster> ATarget::MappableRaster(unsigned level) {
    if (level != 0)
        return {};
    return AutoPtr<IMappableRaster>(new TargetRaster(this));
}

bool ATarget::Present() {
    AVirtualDevice* device = Device();
    if (!device)
        return false;
    unsigned pitch = 0;
    // Read into the block of the frame before last, then swap: a window shown every frame
    // allocates nothing.
    if (!device->ReadTarget(this, &m_presentSpare, &pitch))
        return false;
    // Swapped only after a successful read, so a failure leaves the last frame and the count as
    // they were.
    m_presented.swap(m_presentSpare);
    ++m_presentCount;
    return true;
}

// ---- sampler and texture instance ----

bool ASamplerState::operator==(const ASamplerState& o) const {
    return m_filter == o.m_filter && m_u == o.m_u && m_v == o.m_v && m_w == o.m_w &&
           m_maxAniso == o.m_maxAniso && m_border == o.m_border;
}

TextureInstance::TextureInstance(const AutoPtr<IBaseRaster>& raster,
                                 const AutoPtr<ASamplerState>& sampler)
    : m_raster(raster), m_sampler(sampler) {}

// The whole part of the base-2 logarithm, capped at kFullTextureLevel: 256 and 300 both give 8 if
// the cap allows it, while 1 and 0 give 0.
unsigned SizeToTextureLevel(unsigned size) {
    unsigned level = 0;
    while (level < kFullTextureLevel && (size >> (level + 1)) != 0)
        ++level;
    return level;
}

} // namespace Devices
} // namespace Vesk
