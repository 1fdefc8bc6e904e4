/*
 * Draws a scene from straight above and returns colour, depth and object ID pictures of one box.
 * Create sets up a single orthographic camera and a single stage, then runs the stage once for
 * colour and once for depth by rebinding its arguments, with ReadBack copying each target into an
 * image. The ID picture comes from the IDBufferSelection with the same camera, so the three cover
 * the same ground. Depth2RGB is a separate helper that turns a float depth image into grey.
 */
#include "svvisual/VisualizationUtils/OrthoSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/Stages.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/VisualizationUtils/SceneLights.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
using V3 = Vesk::vec3<float>;

namespace {

// The single-precision value of 30000.01: the near plane lies at the box's top.
const float kEyeDistance = 30000.01f;

void Set(vd::ParameterValues& a, const wchar_t* name, Vesk::Objects::IBaseInterface* object) {
    a.AsObject(a.IndexOf(name), object);
}

// Copies level 0 of a target into the image: in one block when the pitches agree.
void ReadBack(vd::ATarget* target, IImage& image) {
    AutoPtr<vd::IMappableRaster> raster = target->MappableRaster(0);
    void* data = nullptr;
    unsigned pitch = 0;
    // If mapping fails the image keeps the contents it was created with, and there is nothing to
    // unmap.
    if (!raster || !raster->Map(vd::eMapRead, &data, &pitch))
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The heights must agree as well as the pitches, since the single copy takes the whole image
    // size, padding included.
    if (image.rowPitch() == pitch && image.height() == target->Height()) {
        std::memcpy(image.lineData(0, 0), bytes, std::size_t(image.sizeInBytes()));
    } else {
        // The shorter pitch bounds each row on both sides: with an image pitch of 400 and a raster
        // pitch of 512, 400 bytes are copied from every 512-byte step.
        const std::size_t row = std::min<std::size_t>(image.rowPitch(), pitch);
        for (std::uint32_t y = 0; y < std::min(image.height(), target->Height()); ++y)
            std::memcpy(image.lineData(y, 0), bytes + std::size_t(y) * pitch, row);
    }
    raster->Unmap();
}

// One run of the stage into the targets bound as its arguments.
void RunPass(vd::AVirtualDevice* device, vg::BaseStage& stage, vd::ARasterizerState* raster) {
    // Push and Pop bracket the bound rasterizer state, so the state in force before the pass comes
    // back afterwards. Targets and other arguments must be set on the stage before this call.
    device->StartFrame();
    device->PushRasterizerState();
    device->BindRasterizerState(raster);
    stage.Run(0.0);
    device->UnbindSamplers(0, 16);
    device->PopRasterizerState();
    device->EndFrame();
}

} // namespace

// Each picture is made when both its width and height are non-zero; otherwise its member stays at
// its default. The box is an in-out parameter: an empty one is replaced by the world box of the
// scene, which tells the caller what area was covered.
OrthoSnapshot::Snapshot OrthoSnapshot::Create(const AutoPtr<vg::GroupNode>& scene, SBox3& box,
                                              unsigned colorWidth, unsigned colorHeight,
                                              unsigned depthWidth, unsigned depthHeight,
                                              unsigned idWidth, unsigned idHeight,
                                              vd::AVirtualDevice* device, float depthClearValue,
                                              IDBufferSelection* idSelection) {
    // Snapshots come from several tile-generation workers sharing one device and selection;
    // the draw lock keeps each whole snapshot apart from frames, picks and other snapshots.
    DrawLock drawLock;
    Snapshot result;
    if (box.IsEmpty() && scene)
        box = scene->WorldBox();
    // Camera straight down onto the box.
    const V3 c = box.Center();
    // Half the extents of the box; the projection doubles them again to get its full width, height
    // and depth.
    const V3 r((box.Max().x - box.Min().x) * 0.5f, (box.Max().y - box.Min().y) * 0.5f,
               (box.Max().z - box.Min().z) * 0.5f);
    Vesk::Objects::ADevMatrix view;
    // The eye hangs kEyeDistance above the top of the box, looks down the z axis and has +y as up,
    // so +y points to the top of the picture.
    Vesk::Objects::ADevMatrix::ComputeViewMatrix(V3(c.x, c.y, box.Max().z + kEyeDistance),
                                                 V3(0, 0, -1), V3(0, 1, 0), view);
    // The far plane lies a tenth beyond the bottom of the box, measured from the eye. A box 100
    // high gives near 30000.01 and far about 33110, a range of some 3110. Even a flat box keeps a
    // range of about 3000, so near and far do not coincide.
    const Vesk::Objects::ADevMatrix projection = Vesk::Objects::ADevMatrix::ComputeOrthoProjection(
        2 * r.x, 2 * r.y, kEyeDistance, (2 * r.z + kEyeDistance) * 1.1f, false);
    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(view), new Vesk::Objects::SharedMatrix(projection)));
    // Tested after the box was filled in, so a call with a scene but no device still reports the
    // world box.
    if (!device || !scene)
        return result;
    Vesk::Objects::IWorld* world = scene->World();
    // Taken after the draw lock and held until return. Code that needs both locks must keep this
    // order, or two threads could wait for each other.
    vd::AVirtualDevice::ScopedLock lock(device);

    AutoPtr<vg::BaseStage> stage(new vg::BaseStage(device));
    stage->Initialize(true);
    vd::ParameterValues& a = stage->Arguments();
    // World, lighting and camera are set once here and stay in place for both the colour and the
    // depth pass.
    Set(a, L"World", world);
    // Lit as the views light the scene, so that a picture of the ground matches the ground.
    AutoPtr<vd::GraphicScheme> lighting = SceneLights::Create();
    Set(a, L"Lighting", lighting.Get());
    Set(a, L"Camera", camera.Get());
    a.AsBool(a.IndexOf(L"Clear Color Buffer"), true);
    // Alpha 0 marks the pixels that no geometry covers.
    a.AsFloat4(a.IndexOf(L"BackgroundColor"), Vesk::vec4<float>(0, 0, 0, 0));
    vd::ParameterValues& p = stage->Properties();
    // Takes the first agent that answers to LODAgent out of the stage. The loop stops there
    // because removing an entry changes the list it is indexing.
    if (auto* agents = dynamic_cast<vg::ListOfAgents*>(p.GetObject(p.IndexOf(L"List of Agents")))) {
        for (unsigned i = 0; i < agents->Count(); ++i) {
            vg::AAgent* agent = agents->Agent(i);
            if (agent && agent->GetInterface(L"LODAgent")) {
                agents->Remove(agent);
                break;
            }
        }
    }

    // Picks the highest sample count the device lists. With no modes listed it stays 1, which also
    // turns off the multisample flag of the rasterizer state.
    unsigned samples = 1;
    for (const vd::MultiSampleMode& m : device->DeviceCaps().MultiSampleModes)
        samples = std::max(samples, m.count);
    AutoPtr<vd::ARasterizerState> raster(
        new vd::ARasterizerState(vd::eFillSolid, vd::eCullNone, samples != 1));

    // ReadBack copies raw bytes without swapping channels, so the image format has to name the
    // same channel order as the target format chosen here.
    std::uint32_t colorFormat = vd::eFormatRGBA8;
    IImage::Format imageFormat = IImage::RGBA;
    if (!device->DeviceCaps().FormatSupported(vd::eFormatRGBA8)) {
        if (device->DeviceCaps().FormatSupported(vd::eFormatBGRA8)) {
            colorFormat = vd::eFormatBGRA8;
            imageFormat = IImage::BGRA;
        } else {
            ORV_LOG_WARN(L"Strange graphics API or graphics hardware: Neither RGBA nor BGRA "
                         L"supported. Snapshot might have wrong colors.");
            colorFormat = device->DeviceCaps().CompatibleFormat(vd::eFormatBGRA8);
            imageFormat = IImage::UNDEFINED;
        }
    }

    if (colorWidth && colorHeight) {
        AutoPtr<vd::ATarget> target =
            device->CreateRenderTarget(colorWidth, colorHeight, 1, colorFormat, 1, 0, 0, samples);
        // Size and sample count must equal those of the colour target, as the two are bound
        // together.
        AutoPtr<vd::ATarget> depth = device->CreateDepthTarget(colorWidth, colorHeight, 1, samples);
        Set(a, L"Target", target.Get());
        Set(a, L"DepthStencil", depth.Get());
        RunPass(device, *stage, raster.Get());
        // An undefined image format cannot be made: the pixels keep their four bytes as RGBA.
        result.color = ImageUtil::CreateImage(
            colorWidth, colorHeight, imageFormat == IImage::UNDEFINED ? IImage::RGBA : imageFormat,
            1);
        if (result.color && target) {
            ReadBack(target.Get(), *result.color);
        }
    }

    if (depthWidth && depthHeight) {
        // The depth-write shader comes in two variants, chosen by the name of the graphics API.
        AutoPtr<vd::IRenderEffect> effect = vd::AcquireEffect(
            device,
            device->APIName() == L"VirtualDeviceDx9" ? L"SV_DepthWrite9.fx" : L"SV_DepthWrite10.fx",
            nullptr, nullptr, 0);
        if (!effect) {
            ORV_LOG_ERROR(L"Failed to acquire depth-write shader.");
            // Without the shader the whole snapshot is given up, including a colour image already
            // read back.
            return Snapshot();
        }
        AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
        AutoPtr<vd::ATarget> target =
            device->CreateRenderTarget(depthWidth, depthHeight, 1, vd::eFormatR32F);
        AutoPtr<vd::ATarget> depth = device->CreateDepthTarget(depthWidth, depthHeight);
        // The override makes the stage draw with the depth shader, and it is not taken off again.
        // A further colour pass on this stage would have to run before this point or clear it
        // first.
        Set(a, L"Override Effect Instance", instance.Get());
        Set(a, L"Target", target.Get());
        Set(a, L"DepthStencil", depth.Get());
        a.AsBool(a.IndexOf(L"Clear Color Buffer"), true);
        // Pixels without geometry read as depthClearValue. The target has one channel, but the
        // argument takes four, so all of them get the value.
        a.AsFloat4(
            a.IndexOf(L"BackgroundColor"),
            Vesk::vec4<float>(depthClearValue, depthClearValue, depthClearValue, depthClearValue));
        RunPass(device, *stage, raster.Get());
        result.depth = ImageUtil::CreateImage(depthWidth, depthHeight, IImage::FLOAT32, 1);
        if (result.depth && target) {
            ReadBack(target.Get(), *result.depth);
        }
    }

    if (idWidth && idHeight) {
        if (idSelection) {
            // Uses the camera and world of the other passes, so an ID pixel can be matched to
            // colour and depth by its relative position even when the sizes differ.
            result.ids = idSelection->createIDTexture(int(idWidth), int(idHeight), *camera, world);
        } else {
            ORV_LOG_WARN(L"ID Texture creation failed: idSelection is null.");
        }
        device->UnbindSamplers(0, 16);
    }
    return result;
}

std::shared_ptr<IImage> OrthoSnapshot::Depth2RGB(const std::shared_ptr<IImage>& depth) {
    if (!depth || depth->format() != IImage::FLOAT32)
        return std::shared_ptr<IImage>();
    std::shared_ptr<IImage> out =
        ImageUtil::CreateImage(depth->width(), depth->height(), IImage::RGBA, 1);
    if (!out)
        return out;
    for (std::uint32_t y = 0; y < depth->height(); ++y) {
        const unsigned char* in = static_cast<const IImage&>(*depth).lineData(y, 0);
        unsigned char* row = out->lineData(y, 0);
        for (std::uint32_t x = 0; x < depth->width(); ++x) {
            float d;
            // Copied bytewise because the row is a byte pointer, which must not simply be read as
            // a float.
            std::memcpy(&d, in + std::size_t(x) * 4, 4);
            const float scaled = d * 255.0f;
            // Truncated to an integer, low eight bits; values no integer holds give 0.
            const unsigned char g =
                std::isfinite(scaled) && std::fabs(scaled) < 9.2e18f
                    ? static_cast<unsigned char>(std::uint64_t(std::int64_t(scaled)) & 0xFF)
                    : 0;
            row[x * 4 + 0] = g;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = g;
            row[x * 4 + 3] = 255;
        }
    }
    return out;
}

} // namespace orv
