/*
 * Sets up the one graphics device and the services built on it, which all graphics contexts of the
 * process share. Initialize installs the handlers, starts the graphics system, creates the device
 * and then the text system, model material, shader paths and effect manager, in that order because
 * the later ones need the device. The instance pointer is set only at the end, so Instance returns
 * null until everything stands. DeleteInstance shuts the services down again. The remaining
 * methods fit a view's options to what the device can do.
 */
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"

#include <atomic>

#include "GraphicsContext/ORVErrorHandler.h"
#include "Vesk/ImgoImageHandler.h"
#include "Vesk/Pipeline.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Text.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/wexception.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"
#include "svvisual/VisualizationUtils/VeskDdsCodec.h"

namespace vd = Vesk::Devices;

namespace orv {

VeskGraphicsShare* VeskGraphicsShare::s_theInstance = nullptr;

namespace {

// Null stands for the built-in device creation. It is atomic so that it can be set and read from
// different threads.
std::atomic<VeskGraphicsShare::DeviceCreator> g_creator{nullptr};

VeskGraphicsShare::DevicePtr CreateDevice(void* window) {
    if (VeskGraphicsShare::DeviceCreator c = g_creator.load())
        return c(window);
    return vd::Sys::CreateVirtualDevice(window, L"VirtualDeviceDx10", vd::eFormatRGBA8);
}

} // namespace

// Works only when called before Initialize, which creates the device once; passing null brings
// back the built-in creation.
void VeskGraphicsShare::SetDeviceCreator(DeviceCreator creator) {
    g_creator.store(creator);
}

VeskGraphicsShare* VeskGraphicsShare::Instance() {
    return s_theInstance;
}

bool VeskGraphicsShare::Initialized() {
    return s_theInstance != nullptr;
}

// Further calls return at once while an instance exists. Without a device it throws a wexception;
// the unique_ptr then frees the unfinished share and the instance stays null, so a later call can
// try again.
void VeskGraphicsShare::Initialize(void* window, const std::wstring& resourceFolder) {
    if (s_theInstance)
        return;
    // Published only once it holds a device: a share without one would make every later
    // context initialise on nothing.
    std::unique_ptr<VeskGraphicsShare> share(new VeskGraphicsShare);

    // The handlers live as long as the graphics system.
    static vd::ImgoImageHandler imageHandler(true);
    // Only the addresses of these handlers are passed on, so they have to be static rather than
    // locals of this call.
    static ORVErrorHandler errorHandler(true);
    vd::Sys::ImageHandler(&imageHandler);
    // DDS files (cube-map skies among them) are read and written through the core's DDS code
    // from the start, not only once a command that writes one has run.
    VeskDdsCodec::Install();
    Vesk::Objects::ObjModel::ErrorHandler(&errorHandler);
    vd::Sys::Initialize();
    Vesk::Graphics::GFXToolkit::Initialize();

    share->m_usingDx9 = false;
    // True when no creator was set, so that the device comes from the graphics layer and LastError
    // can explain a failure.
    const bool ownCreator = g_creator.load() == nullptr;
    share->m_device = CreateDevice(window);
    if (!share->m_device) {
        // The graphics layer says why (the EGL error and what failed); a creator a test put in
        // its place has no such reason.
        const std::wstring reason = ownCreator ? vd::Sys::LastError() : std::wstring();
        const std::wstring failed = L"Failed to initialize the OpenGL 4.5 device (EGL)";
        throw wexception(reason.empty() ? failed : failed + L": " + reason);
    }

    {
        const vd::DeviceCaps& caps = share->m_device->DeviceCaps();
        // A limit of 1 means no anisotropy at all, so a log line of its own says so instead of
        // reporting 1x.
        if (caps.MaxAnisotropy <= 1)
            ORV_LOG_INFO(L"Graphics device " << caps.Renderer
                                             << L": a software rasteriser; textures are filtered "
                                                L"without anisotropy (the maxAnisotropy "
                                                L"visualisation option can force it)");
        else
            ORV_LOG_INFO(L"Graphics device " << caps.Renderer
                                             << L": anisotropic filtering of textures up to "
                                             << caps.MaxAnisotropy << L"x");
    }

    Vesk::Text::TextSystem::Initialize(share->m_device.Get());

    auto* modelEffect = new vd::BasicMaterialEffect(share->m_device.Get(), false);
    share->m_modelEffect = modelEffect;
    share->m_modelMaterial = modelEffect->NewInstance();
    // The instance is held through a more general type; the colours are set only if it really is a
    // basic material.
    if (auto* material =
            dynamic_cast<vd::BasicMaterialEffectInstance*>(share->m_modelMaterial.Get())) {
        material->DiffuseColor({0.7f, 0.7f, 0.7f});
        material->AmbientColor({0.3f, 0.3f, 0.3f});
    }
    FBXLoaderVis::Initialize(share->m_device.Get(), share->m_modelMaterial.Get());

    const std::wstring shaders = resourceFolder + L"/shaders";
    vd::Sys::FileHandler().AddShaderPath(shaders);
    vd::Sys::FileHandler().AddShaderIncludePath(shaders);
    vd::Sys::FileHandler().AddImagePath(shaders);
    vd::Sys::FileHandler().AddImagePath(resourceFolder + L"/materials/Sky/cubemaps");

    share->m_effectManager = std::make_shared<EffectManager>(share->m_device);
    // Ownership passes from the unique_ptr to the static pointer, and from here on Initialized
    // answers true.
    s_theInstance = share.release();
}

// Takes the services down in the reverse of the order in which Initialize brought them up: the
// model loader, the text system, then the graphics system below them.
void VeskGraphicsShare::Destroy() {
    FBXLoaderVis::Uninitialize();
    Vesk::Text::TextSystem::ShutDown();
    vd::Sys::Shutdown();
}

void VeskGraphicsShare::DeleteInstance() {
    if (!s_theInstance)
        return;
    s_theInstance->Destroy();
    s_theInstance = nullptr;
}

// Leaves the list empty when there is no device, whatever it held before.
void VeskGraphicsShare::GetAvailableAAModes(
    std::vector<VisOptions::AntiAliasingMode>& modes) const {
    modes.clear();
    if (!m_device)
        return;
    for (const vd::MultiSampleMode& m : m_device->DeviceCaps().MultiSampleModes)
        modes.push_back({int(m.count), int(m.quality)});
}

// Compares sample counts only; the quality setting is neither checked nor changed. With modes of
// 1, 2 and 4 samples a request for 8 is set to 1 and the result is false, which tells the caller
// that the options were altered.
bool VeskGraphicsShare::ValidateVisOptions(VisOptions& options) const {
    std::vector<VisOptions::AntiAliasingMode> modes;
    GetAvailableAAModes(modes);
    for (const VisOptions::AntiAliasingMode& m : modes)
        if (m.samples == options.antiAliasing)
            return true;
    options.antiAliasing = 1;
    return false;
}

// Reads the limit before and after applying the option, so the log gets a line only when the limit
// in effect really changed.
void VeskGraphicsShare::ApplyAnisotropy(const VisOptions& options) {
    if (!m_device)
        return;
    const int before = m_device->MaxAnisotropy();
    m_device->ForceMaxAnisotropy(options.maxAnisotropy);
    const int after = m_device->MaxAnisotropy();
    if (after != before)
        ORV_LOG_INFO(L"Anisotropic filtering of textures: up to "
                     << after << L"x" << (options.maxAnisotropy > 0 ? L" (forced)" : L""));
}

} // namespace orv
