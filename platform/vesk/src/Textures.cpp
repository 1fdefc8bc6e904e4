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

unsigned FullChain(unsigned w, unsigned h) {
    unsigned n = 1;
    for (unsigned s = std::max(w, h); s > 1; s >>= 1)
        ++n;
    return n;
}

class TextureLevelRaster : public IMappableRaster {
public:
    TextureLevelRaster(ASimpleTexture* t, unsigned level, unsigned face)
        : m_tex(t), m_level(level), m_face(face) {}
    ~TextureLevelRaster() override { Unmap(); }
    unsigned Width() const override { return m_tex->LevelWidth(m_level); }
    unsigned Height() const override { return m_tex->LevelHeight(m_level); }
    uint32_t Format() const override { return m_tex->Format(); }
    bool Map(uint32_t mode, void** data, unsigned* pitch) override {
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
        return m_target->IsDepth() ? uint32_t(eFormatR32F) : m_target->Format();
    }
    bool Map(uint32_t mode, void** data, unsigned* pitch) override {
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

// ---- DDS ----

const uint32_t kDdsMagic = 0x20534444; // "DDS "
const uint32_t kFlagsCaps = 0x1, kFlagsHeight = 0x2, kFlagsWidth = 0x4, kFlagsPitch = 0x8,
               kFlagsPixelFormat = 0x1000, kFlagsMipCount = 0x20000, kFlagsLinearSize = 0x80000;
const uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4, kPfRGB = 0x40;
const uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipmap = 0x400000;
const uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00;

uint32_t FourCC(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct DdsHeader {
    uint32_t words[31] = {}; // the 124-byte header as little-endian words
    uint32_t& size() { return words[0]; }
    uint32_t& flags() { return words[1]; }
    uint32_t& height() { return words[2]; }
    uint32_t& width() { return words[3]; }
    uint32_t& pitch() { return words[4]; }
    uint32_t& depth() { return words[5]; }
    uint32_t& mips() { return words[6]; }
    uint32_t& pfSize() { return words[18]; }
    uint32_t& pfFlags() { return words[19]; }
    uint32_t& pfFourCC() { return words[20]; }
    uint32_t& pfBits() { return words[21]; }
    uint32_t& pfR() { return words[22]; }
    uint32_t& pfG() { return words[23]; }
    uint32_t& pfB() { return words[24]; }
    uint32_t& pfA() { return words[25]; }
    uint32_t& caps() { return words[26]; }
    uint32_t& caps2() { return words[27]; }
};

struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

std::string NarrowPath(const std::wstring& path) {
    std::wstring p = path;
    std::replace(p.begin(), p.end(), L'\\', L'/');
    return Objects::ToUtf8(p);
}

} // namespace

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
    m_dataLock.lock();
    m_mappedMode = mode;
    *data = m_data.data() + Offset(face, level);
    *pitch = unsigned(FormatInfo::RowPitch(m_format, LevelWidth(level)));
    return true;
}

void ASimpleTexture::UnmapLevel() {
    if (m_mappedMode == 0)
        return;
    if (m_mappedMode & eMapWrite)
        MarkDirty();
    m_mappedMode = 0;
    m_dataLock.unlock();
}

bool ASimpleTexture::Save(const std::wstring& path) const {
    DdsHeader h;
    h.size() = 124;
    h.flags() = kFlagsCaps | kFlagsHeight | kFlagsWidth | kFlagsPixelFormat | kFlagsMipCount;
    h.height() = m_height;
    h.width() = m_width;
    h.depth() = 0;
    h.mips() = m_levels;
    h.pfSize() = 32;
    switch (m_format) {
    case eFormatRGBA8:
    case eFormatBGRA8:
        h.pfFlags() = kPfRGB | kPfAlphaPixels;
        h.pfBits() = 32;
        h.pfR() = m_format == eFormatRGBA8 ? 0x000000FF : 0x00FF0000;
        h.pfG() = 0x0000FF00;
        h.pfB() = m_format == eFormatRGBA8 ? 0x00FF0000 : 0x000000FF;
        h.pfA() = 0xFF000000;
        h.flags() |= kFlagsPitch;
        h.pitch() = uint32_t(FormatInfo::RowPitch(m_format, m_width));
        break;
    case eFormatDXT1:
    case eFormatDXT5:
        h.pfFlags() = kPfFourCC;
        h.pfFourCC() = FourCC(m_format == eFormatDXT1 ? "DXT1" : "DXT5");
        h.flags() |= kFlagsLinearSize;
        h.pitch() = uint32_t(FormatInfo::LevelBytes(m_format, m_width, m_height));
        break;
    case eFormatR32F:
        h.pfFlags() = kPfFourCC;
        h.pfFourCC() = 114; // the Direct3D code of 32-bit float red
        h.flags() |= kFlagsPitch;
        h.pitch() = m_width * 4;
        break;
    default:
        ObjModel::Warning(L"texture format cannot be written as DDS", path);
        return false;
    }
    h.caps() = kCapsTexture | (m_levels > 1 ? kCapsMipmap | kCapsComplex : 0);
    if (m_type == eTextureCube) {
        h.caps() |= kCapsComplex;
        h.caps2() = kCaps2Cubemap | kCaps2AllFaces;
    }
    std::unique_ptr<FILE, FileCloser> f(std::fopen(NarrowPath(path).c_str(), "wb"));
    if (!f) {
        ObjModel::Warning(L"DDS file cannot be created", path);
        return false;
    }
    std::vector<uint8_t> data;
    {
        std::lock_guard<std::mutex> g(m_dataLock);
        data = m_data;
    }
    bool ok = std::fwrite(&kDdsMagic, 4, 1, f.get()) == 1 &&
              std::fwrite(h.words, sizeof h.words, 1, f.get()) == 1 &&
              std::fwrite(data.data(), 1, data.size(), f.get()) == data.size();
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        ObjModel::Warning(L"DDS file could not be written", path);
        std::remove(NarrowPath(path).c_str());
    }
    return ok;
}

AutoPtr<ASimpleTexture> ASimpleTexture::Load(const std::wstring& path) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(NarrowPath(path).c_str(), "rb"));
    if (!f) {
        ObjModel::Warning(L"DDS file cannot be opened", path);
        return {};
    }
    uint32_t magic = 0;
    DdsHeader h;
    if (std::fread(&magic, 4, 1, f.get()) != 1 || magic != kDdsMagic ||
        std::fread(h.words, sizeof h.words, 1, f.get()) != 1 || h.size() != 124) {
        ObjModel::Warning(L"not a DDS file", path);
        return {};
    }
    uint32_t format = eFormatUnknown;
    if (h.pfFlags() & kPfFourCC) {
        if (h.pfFourCC() == FourCC("DXT1"))
            format = eFormatDXT1;
        else if (h.pfFourCC() == FourCC("DXT5"))
            format = eFormatDXT5;
        else if (h.pfFourCC() == 114)
            format = eFormatR32F;
    } else if ((h.pfFlags() & kPfRGB) && h.pfBits() == 32 && h.pfG() == 0x0000FF00 &&
               h.pfA() == 0xFF000000) {
        if (h.pfR() == 0x000000FF && h.pfB() == 0x00FF0000)
            format = eFormatRGBA8;
        else if (h.pfR() == 0x00FF0000 && h.pfB() == 0x000000FF)
            format = eFormatBGRA8;
    }
    const bool cube = (h.caps2() & kCaps2Cubemap) != 0;
    if (format == eFormatUnknown || h.width() == 0 || h.height() == 0 || h.width() > 65536 ||
        h.height() > 65536 || (cube && (h.caps2() & kCaps2AllFaces) != kCaps2AllFaces) ||
        h.depth() > 1) {
        ObjModel::Warning(L"DDS layout not supported", path);
        return {};
    }
    unsigned levels = (h.flags() & kFlagsMipCount) && h.mips() > 0 ? h.mips() : 1;
    levels = std::min(levels, FullChain(h.width(), h.height()));
    // Check the pixels are there before allocating for them: a header alone
    // must not make us reserve gigabytes.
    std::size_t need = 0;
    for (unsigned l = 0; l < levels; ++l)
        need += FormatInfo::LevelBytes(format, std::max(1u, h.width() >> l),
                                       std::max(1u, h.height() >> l));
    need *= cube ? 6 : 1;
    const long here = std::ftell(f.get());
    if (here < 0 || std::fseek(f.get(), 0, SEEK_END) != 0)
        return {};
    const long end = std::ftell(f.get());
    if (end < here || std::size_t(end - here) < need || std::fseek(f.get(), here, SEEK_SET) != 0) {
        ObjModel::Warning(L"DDS file is truncated", path);
        return {};
    }
    AutoPtr<ASimpleTexture> t(new ASimpleTexture(h.width(), h.height(), 1, format, levels,
                                                 cube ? eTextureCube : eTexture2D, nullptr));
    if (std::fread(t->m_data.data(), 1, t->m_data.size(), f.get()) != t->m_data.size()) {
        ObjModel::Warning(L"DDS file is truncated", path);
        return {};
    }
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
    std::vector<uint8_t> px;
    if (!device->ReadTarget(this, &px, &pitch))
        return false;
    m_presented.swap(px);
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

} // namespace Devices
} // namespace Vesk
