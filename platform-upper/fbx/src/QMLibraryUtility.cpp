/*
 * Turns a model's material into a Vesk effect instance with colours, opacity, glossiness and an
 * optional base texture. Translate fetches the current device, makes an instance of a stock effect
 * and asks MakeTexture for the image, which may come from raw pixels, embedded encoded bytes or a
 * file. The device and the default effect are shared state behind one mutex in a process-wide
 * library, so SetDevice has to run before Translate can return anything but null.
 */
#include "svfbx/QMLibraryUtility.h"

#include <QImage>

#include <cstring>

#include "Vesk/ShaderEffect.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Textures.h"
#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {
namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// Copies row by row through constScanLine, so the result is tightly packed whatever row stride
// QImage uses. A 3 by 2 image gives 24 bytes, with row 1 starting at byte 12. A null image gives a
// null texture, which is how callers learn that decoding failed.
AutoPtr<vd::ASimpleTexture> FromQImage(const QImage& source) {
    if (source.isNull())
        return nullptr;
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> pixels(std::size_t(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(&pixels[std::size_t(y) * image.width() * 4], image.constScanLine(y),
                    std::size_t(image.width()) * 4);
    return AutoPtr<vd::ASimpleTexture>(
        new vd::ASimpleTexture(unsigned(image.width()), unsigned(image.height()), 1,
                               vd::eFormatRGBA8, 1, vd::eTexture2D, pixels.data()));
}

// DXT1 and DXT5 data is handed over still compressed; a pixel format outside the four cases gives
// null, just as a missing image does.
AutoPtr<vd::ASimpleTexture> FromImage(const std::shared_ptr<IImage>& image) {
    if (!image)
        return nullptr;
    std::uint32_t format = 0;
    switch (image->format()) {
    case IImage::RGBA:
        format = vd::eFormatRGBA8;
        break;
    case IImage::BGRA:
        format = vd::eFormatBGRA8;
        break;
    case IImage::DXT1:
        format = vd::eFormatDXT1;
        break;
    case IImage::DXT5:
        format = vd::eFormatDXT5;
        break;
    default:
        return nullptr;
    }
    return AutoPtr<vd::ASimpleTexture>(new vd::ASimpleTexture(
        image->width(), image->height(), 1, format, 1, vd::eTexture2D, image->lineData(0, 0)));
}

// The extension decides the reader, and a .dds file that fails is not tried again with QImage.
AutoPtr<vd::ASimpleTexture> ReadTextureFile(const std::wstring& path) {
    if (File::GetExtensionName(path, true) == L".dds") {
        try {
            return FromImage(DDSFileUtil::LoadTexture(path));
        } catch (...) {
            // A loader exception becomes null, so MakeTexture handles a bad DDS file like any
            // other unreadable image.
            return nullptr;
        }
    }
    QImage image;
    const std::string utf8 = W2A_SLOW(path);
    if (!image.load(QString::fromUtf8(utf8.data(), int(utf8.size()))))
        return nullptr;
    return FromQImage(image);
}

// The first source that has data wins: raw BGRA pixels, then encoded bytes, then the path. Broken
// embedded data gives null and thus an untextured material, while an unreadable file gives a white
// texel.
AutoPtr<vd::ASimpleTexture> MakeTexture(const ModelTexture& t) {
    AutoPtr<vd::ASimpleTexture> texture;
    if (!t.bgra.empty()) {
        texture = new vd::ASimpleTexture(t.width, t.height, 1, vd::eFormatBGRA8, 1, vd::eTexture2D,
                                         t.bgra.data());
    } else if (!t.encoded.empty()) {
        QImage image;
        image.loadFromData(t.encoded.data(), int(t.encoded.size()));
        texture = FromQImage(image);
        if (!texture)
            ORV_LOG_WARN(L"Failed to decode an embedded texture of the model.");
    } else if (!t.path.empty()) {
        texture = ReadTextureFile(t.path);
        if (!texture) {
            ORV_LOG_WARN(L"Failed to load texture " << t.path << L".");
            // This also keeps the texture non-null for the SetFileName call below, so the material
            // still carries the name of the file that could not be read.
            const std::uint8_t white[4] = {255, 255, 255, 255};
            texture = new vd::ASimpleTexture(1, 1, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, white);
        }
        texture->SetFileName(Vesk::Objects::Intern(t.path));
    }
    return texture;
}

Vesk::vec3<float> V3(const float c[3]) {
    return Vesk::vec3<float>(c[0], c[1], c[2]);
}

} // namespace

void QMLibrary::SetDevice(vd::AVirtualDevice* device) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_device = device;
}

vd::AVirtualDevice* QMLibrary::Device() const {
    // The lock covers reading the pointer; the caller uses the device after it has been released.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_device.Get();
}

void QMLibrary::SetDefaultEffect(vd::EffectInstance* effect) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_default = effect;
}

vd::EffectInstance* QMLibrary::DefaultEffect() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_default.Get();
}

// A null result leaves the choice of effect to the caller; the default effect is not filled in
// here.
AutoPtr<vd::EffectInstance> QMLibrary::Translate(const ModelMaterial& material, bool) const {
    // Device() takes and releases m_lock itself. Holding the lock around this call would deadlock,
    // because std::mutex is not recursive.
    vd::AVirtualDevice* device = Device();
    if (!device || material.isDefault)
        return nullptr;
    AutoPtr<vd::IRenderEffect> effect =
        device->Caches().Effects().AcquireStock(Vesk::Objects::Intern(L"Stock_BasicMaterial"));
    if (!effect)
        return nullptr;
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    // A plain view into the object that instance owns, used to reach the material setters.
    auto* basic = dynamic_cast<vd::BasicMaterialEffectInstance*>(instance.Get());
    if (!basic)
        return nullptr;
    basic->DiffuseColor(V3(material.diffuse));
    basic->AmbientColor(V3(material.ambient));
    basic->SpecularColor(V3(material.specular));
    basic->EmissiveColor(V3(material.emissive));
    basic->Opacity(material.opacity);
    basic->Glossiness(material.shininess);
    if (material.hasTexture) {
        AutoPtr<vd::ASimpleTexture> texture = MakeTexture(material.texture);
        if (texture) {
            AutoPtr<vd::ASamplerState> sampler(
                new vd::ASamplerState(vd::eFilterLinear, material.texture.addressU,
                                      material.texture.addressV, vd::eAddressWrap));
            AutoPtr<vd::TextureInstance> ti(
                new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(texture.Get()), sampler));
            basic->BaseTexture(ti.Get());
        }
    }
    return instance;
}

// Built on the first call, which C++11 makes thread-safe, and kept until the program ends; callers
// must not delete it.
QMLibrary* QMLibraryUtility::Library() {
    static QMLibrary library;
    return &library;
}

} // namespace orv
