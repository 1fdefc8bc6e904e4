/*
 * Finds which objects are visible in a rectangle of a view by drawing their ids as colours off
 * screen, reading the pixels back and collecting the distinct values. getIDBufferRegion is the
 * main path: it answers from a picture of the whole view, then from the last picture of a
 * rectangle, and draws anew when neither fits. drawPicture makes both kinds, and scene keys with
 * validity flags decide whether they still hold. createIDTexture and saveIDBuffer work on the
 * rectangle's picture, and the former takes its image away, so saving must come first.
 */
#include "svvisual/VisualizationUtils/IDBufferSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/Pipeline.h"
#include "Vesk/States.h"
#include "Vesk/Traversal.h"
#include "svcore/images/ImageUtil.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/VeskHelpers/WorldKey.h"
#include "svvisual/VisualizationUtils/ConsoleWarning.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

namespace {

// One name serves all instances: a draw registers its agent under it and removes it at the end, so
// two draws must not overlap.
const wchar_t* const kAgentName = L"ORV_IDBufferSelectionAgent";

// A null device counts as not DX9, so callers need no check of their own.
bool IsDX9(const vd::AVirtualDevice* device) {
    return device && device->APIName() == L"VirtualDeviceDx9";
}

std::uint32_t VeskFormat(IImage::Format f) {
    return f == IImage::BGRA ? vd::eFormatBGRA8 : vd::eFormatRGBA8;
}

// Inverse of VeskFormat. Both treat anything other than BGRA as RGBA, so the image and the target
// agree on byte order and pixels can be copied without swapping channels.
IImage::Format ImageFormat(std::uint32_t veskFormat) {
    return veskFormat == vd::eFormatBGRA8 ? IImage::BGRA : IImage::RGBA;
}

Vesk::mat4<float> MatrixOf(const AutoPtr<Vesk::Objects::SharedMatrix>& m) {
    return m ? Vesk::mat4<float>(m->Matrix()) : Vesk::mat4<float>();
}

// Element-wise, exactly; a NaN counts as a difference.
bool SameMatrix(const Vesk::mat4<float>& a, const Vesk::mat4<float>& b) {
    for (int i = 0; i < 16; ++i)
        if (!(a.Data()[i] == b.Data()[i]))
            return false;
    return true;
}

// Two invalid boxes count as the same region, whatever their corners hold.
bool SameRegion(const BBox<2, int>& a, const BBox<2, int>& b) {
    return a == b || (!a.isValid() && !b.isValid());
}

// Copies level 0 of a target into the image: in one block when the pitches agree.
void ReadBack(vd::ATarget* target, IImage& image) {
    AutoPtr<vd::IMappableRaster> raster = target->MappableRaster(0);
    void* data = nullptr;
    unsigned pitch = 0;
    // When the target cannot be mapped, the image keeps its previous content.
    if (!raster || !raster->Map(vd::eMapRead, &data, &pitch))
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::uint32_t rows = std::min(image.height(), target->Height());
    if (image.rowPitch() == pitch && image.height() == target->Height()) {
        std::memcpy(image.lineData(0, 0), bytes, std::size_t(image.sizeInBytes()));
    } else {
        // Mapped rows may be padded: for 100 pixels an image row has 400 bytes while the mapped
        // pitch may be 512. Then 400 bytes are copied per row and the source advances by 512.
        const std::size_t row = std::min<std::size_t>(image.rowPitch(), pitch);
        for (std::uint32_t y = 0; y < rows; ++y)
            std::memcpy(image.lineData(y, 0), bytes + std::size_t(y) * pitch, row);
    }
    // Pairs with the successful Map above; a return added in between would leave the raster
    // mapped.
    raster->Unmap();
}

} // namespace

// The two effects are created once and serve the draws for which no group id agent is registered.
IDBufferSelection::IDBufferSelection(vd::AVirtualDevice* device, const SelectionShaders& shaders,
                                     bool withGroupIDs)
    : m_device(device), m_withGroupIDs(withGroupIDs) {
    const Vesk::vec4<float> none(0, 0, 0, 0);
    m_idEffect = shaders.newIDBufferEffectInstance(SelectionShaders::PerVertexIDs, none, nullptr);
    m_instancedIDEffect =
        shaders.newIDBufferEffectInstance(SelectionShaders::Instanced, none, nullptr);
}

IDBufferSelection::~IDBufferSelection() {
    if (m_groupIDAgent)
        m_groupIDAgent->Delete();
}

// Takes over the agent: it is deleted when replaced or when this object is destroyed. Passing null
// removes the current one and returns drawing to the built-in id effects.
void IDBufferSelection::registerGroupIDAgent(vg::AAgent* agent) {
    // Registering the same agent again must do nothing, or it would be deleted below while still
    // in use.
    if (agent && agent == m_groupIDAgent.Get())
        return;
    AutoPtr<vg::AAgent> previous = m_groupIDAgent;
    m_groupIDAgent = agent;
    if (previous)
        previous->Delete();
}

// Clears the flags but keeps targets and images, so the next draw can reuse them. The count of
// picks over a still view starts again as well.
void IDBufferSelection::invalidateIDBuffer() {
    m_valid = false;
    m_viewValid = false;
    m_stillRenders = 0;
}

// Scales and shifts the projection so that rect fills the whole target. In a view 100 wide,
// columns 0 to 49 give l = -1 and r = 0, hence a scale of 2 and an offset of 1: -1 stays at -1 and
// 0 moves to 1. Existing offsets are overwritten, so the incoming projection must be centred.
Vesk::mat4<float> IDBufferSelection::NarrowProjection(const Vesk::mat4<float>& projection,
                                                      unsigned viewWidth, unsigned viewHeight,
                                                      const BBox<2, int>& rect) {
    const float w = float(viewWidth), h = float(viewHeight);
    const Vec<2, int>& mn = rect.minimum();
    const Vec<2, int>& mx = rect.maximum();
    const float l = float(mn[0]) / w * 2.0f - 1.0f;
    // The corners are inclusive, so the right edge lies one pixel further. Otherwise a single
    // pixel would have no width and r - l would be 0.
    const float r = float(mx[0] + 1) / w * 2.0f - 1.0f;
    // Rows count downwards while clip space points up: in a view 100 high, rows 0 to 49 give t = 1
    // and b = 0.
    const float t = (h - float(mn[1])) / h * 2.0f - 1.0f;
    const float b = (h - float(mx[1]) - 1.0f) / h * 2.0f - 1.0f;
    Vesk::mat4<float> m = projection;
    m[0][0] = 2.0f * m[0][0] / (r - l);
    m[1][1] = 2.0f * m[1][1] / (t - b);
    const float ox = -(r + l) / (r - l), oy = -(t + b) / (t - b);
    // A parallel projection takes the shift from the translation row. In a perspective one it goes
    // into the depth row, so that it grows with depth and the division by w leaves it constant on
    // screen.
    if (m[3][3] != 0.0f) {
        m[3][0] = ox;
        m[3][1] = oy;
    } else {
        m[2][0] = ox;
        m[2][1] = oy;
    }
    return m;
}

// Compares the request with what updateIDBuffer last stored. View size and world are not looked at
// here; getIDBufferRegion covers them through the scene key.
bool IDBufferSelection::idBufferNeedsUpdate(const vd::IRenderCamera& camera,
                                            const BBox<2, int>& rect) const {
    if (!m_picture.idTarget)
        return true;
    if (!SameRegion(rect, m_region))
        return true;
    if (!SameMatrix(MatrixOf(camera.ViewMatrix()), m_viewMatrix) ||
        !SameMatrix(MatrixOf(camera.ProjectionMatrix()), m_projectionMatrix))
        return true;
    return !m_valid;
}

IDBufferSelection::SceneKey IDBufferSelection::KeyOf(const vd::IRenderCamera& camera,
                                                     unsigned viewWidth, unsigned viewHeight,
                                                     IImage::Format format,
                                                     Vesk::Objects::IWorld* world) {
    WorldKey key;
    // Width goes into the upper half and height into the lower, so 1920 x 1080 and 1080 x 1920
    // give different words.
    key.addWord(std::uint64_t(viewWidth) << 32 | viewHeight);
    key.addWord(std::uint64_t(format));
    key.addCamera(camera);
    key.addWorld(world);
    SceneKey out;
    out.value = key.value();
    // Tells getIDBufferRegion whether a differing key may be taken as a changed world.
    out.known = key.known();
    return out;
}

// Draws the ids inside rect into the picture's targets and copies them to its images. The device
// stays locked from creating the targets to reading them back.
void IDBufferSelection::drawPicture(Picture& picture, unsigned viewWidth, unsigned viewHeight,
                                    const BBox<2, int>& rect, const Vesk::mat4<float>& viewMatrix,
                                    const Vesk::mat4<float>& projectionMatrix,
                                    Vesk::Objects::IWorld* world, IImage::Format format) {
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // Both corners belong to the rectangle: columns 10 to 10 make a width of 1.
    const unsigned w = unsigned(rect.maximum()[0] - rect.minimum()[0] + 1);
    const unsigned h = unsigned(rect.maximum()[1] - rect.minimum()[1] + 1);
    if (!picture.idTarget || picture.idTarget->Width() != w || picture.idTarget->Height() != h) {
        picture.idTarget = m_device->CreateRenderTarget(w, h, 1, VeskFormat(format));
        picture.groupIDTarget.Reset();
        if (m_withGroupIDs)
            picture.groupIDTarget = m_device->CreateRenderTarget(
                w, h, 1, IsDX9(m_device.Get()) ? vd::eFormatBGRA8 : vd::eFormatRGBA8);
        picture.depthTarget = m_device->CreateDepthTarget(w, h);
    }

    AutoPtr<vd::ARenderCamera> narrowed(
        new vd::ARenderCamera(new Vesk::Objects::SharedMatrix(viewMatrix),
                              new Vesk::Objects::SharedMatrix(NarrowProjection(
                                  projectionMatrix, viewWidth, viewHeight, rect))));

    // The agent: a clone of the registered one, else one of the two id effects; known by the
    // process-wide name the agent list refers to for the duration of this render.
    AutoPtr<Vesk::Objects::IBaseInterface> agent;
    // A clone is registered, so removing the name at the end leaves the registered agent in place
    // for the next draw.
    if (m_groupIDAgent)
        agent = m_groupIDAgent->Clone();
    else
        agent = new HighlightingAgent(m_idEffect.Get(), m_instancedIDEffect.Get());
    Vesk::Objects::ObjModel::Factory().ReplaceObject(kAgentName, agent);

    m_device->StartFrame();
    m_device->PushRasterizerState();
    m_device->PushBlendState();
    m_device->PushDepthStencilState();
    vd::ATarget* targets[] = {picture.idTarget.Get(), picture.groupIDTarget.Get()};
    // If a target is missing or cannot be bound, drawing is skipped, but the states pushed above
    // are still popped below.
    if (picture.idTarget && picture.depthTarget &&
        m_device->SetRenderTargets(picture.groupIDTarget ? 2 : 1, targets,
                                   picture.depthTarget.Get())) {
        // Pixels without an object keep the colour 0, and CollectIDs reports that value like the
        // others.
        m_device->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 0, 0), 1.0f);
        // Without culling, surfaces seen from behind can be picked too. Blending must be off,
        // because mixing two id colours would give an id that belongs to neither object. The depth
        // test leaves the nearest surface in each pixel.
        m_device->BindRasterizerState(new vd::FillNoCull);
        m_device->BindBlendState(new vd::BlendOff);
        m_device->BindDepthStencilState(new vd::ZLessEqual);
        // Without a world the picture is simply the cleared background.
        if (world) {
            AutoPtr<vg::APipeline> pipeline(new vg::APipeline(m_device.Get()));
            AutoPtr<vg::ListOfAgents> agents(new vg::ListOfAgents);
            // The id agent stands before the drawing agent, so its effects are in place when the
            // geometry is drawn.
            for (const wchar_t* name :
                 {L"RealizeBoxAgent", L"FrustumAgent", kAgentName, L"SwapAgent", L"DrawAgent"})
                agents->AddAgent(name);
            pipeline->Agents(agents.Get());
            AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(m_device.Get()));
            ctx->ApplyCamera(narrowed.Get());
            AutoPtr<vg::TraversalState> root(vg::TraversalState::NewTraversalState(nullptr, 0));
            pipeline->Run(*ctx, root.Get(), world);
        }
        // Released before ReadBack maps these same targets.
        m_device->SetRenderTargets(0, nullptr, nullptr);
    }
    m_device->UnbindSamplers(0, 16);
    // The states are popped in the reverse order of the pushes.
    m_device->PopDepthStencilState();
    m_device->PopBlendState();
    m_device->PopRasterizerState();
    m_device->EndFrame();
    Vesk::Objects::ObjModel::Factory().RemoveObject(kAgentName);
    ++m_renders;

    // Also taken after createIDTexture has moved the image out and left the pointer empty.
    if (!picture.idImage || picture.idImage->width() != w || picture.idImage->height() != h ||
        picture.idImage->format() != format)
        picture.idImage = ImageUtil::CreateImage(w, h, format, 1);
    if (m_withGroupIDs && (!picture.groupIDImage || picture.groupIDImage->width() != w ||
                           picture.groupIDImage->height() != h))
        picture.groupIDImage = ImageUtil::CreateImage(w, h, IImage::RGBA, 1);
    if (picture.idImage && picture.idTarget)
        ReadBack(picture.idTarget.Get(), *picture.idImage);
    if (picture.groupIDImage && picture.groupIDTarget)
        ReadBack(picture.groupIDTarget.Get(), *picture.groupIDImage);
}

void IDBufferSelection::updateIDBuffer(unsigned viewWidth, unsigned viewHeight,
                                       const BBox<2, int>& rect, const vd::IRenderCamera& camera,
                                       Vesk::Objects::IWorld* world, IImage::Format format) {
    if (!m_device)
        return;
    // These three values are what idBufferNeedsUpdate compares next time, so they must describe
    // the picture drawn here. Without a device they stay as they were.
    m_viewMatrix = MatrixOf(camera.ViewMatrix());
    m_projectionMatrix = MatrixOf(camera.ProjectionMatrix());
    m_region = rect;
    drawPicture(m_picture, viewWidth, viewHeight, rect, m_viewMatrix, m_projectionMatrix, world,
                format);
    m_valid = true;
}

// The origin is the view position of the image's first pixel. For a picture of columns 40 to 49
// the origin is 40, so columns 0 to 9 are read; a picture of the whole view uses 0. Found ids are
// added to the set, which is not cleared first.
void IDBufferSelection::CollectIDs(const IImage& localImage, const IImage* groupImage, int originX,
                                   int originY, const BBox<2, int>& rect, std::set<IDColor>& ids) {
    const int x0 = rect.minimum()[0] - originX, y0 = rect.minimum()[1] - originY;
    const int x1 = std::min(rect.maximum()[0] - originX, int(localImage.width()) - 1);
    const int y1 = std::min(rect.maximum()[1] - originY, int(localImage.height()) - 1);
    if (x0 < 0 || y0 < 0)
        return;
    // Also used to step through the group image, so both images need the same row pitch.
    const std::size_t stride = localImage.rowPitch() & ~3u;
    const unsigned char* local = localImage.lineData(0, 0);
    const unsigned char* group = groupImage ? groupImage->lineData(0, 0) : nullptr;
    // Neighbouring pixels mostly show the same object: a pixel like the one before it is
    // already in the set, and a whole view then costs a comparison per pixel, not a lookup.
    bool havePrevious = false;
    IDColor previous;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            IDColor c;
            const std::size_t at = std::size_t(y) * stride + std::size_t(x) * 4;
            // Copying the bytes avoids reading them through a pointer of another type.
            std::memcpy(&c.localIDColor, local + at, 4);
            if (group)
                std::memcpy(&c.groupIDColor, group + at, 4);
            if (havePrevious && c == previous)
                continue;
            ids.insert(c);
            previous = c;
            havePrevious = true;
        }
}

// Adds the ids visible between from and to, both inclusive and in pixels of target, which supplies
// the view size and the channel order. The second target is not used.
void IDBufferSelection::getIDBufferRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                                          const vd::IRenderCamera& camera, vd::ATarget* target,
                                          vd::ATarget*, Vesk::Objects::IWorld* world,
                                          std::set<IDColor>& ids) {
    if (!target || from[0] > to[0] || from[1] > to[1])
        return;
    const int w = int(target->Width()), h = int(target->Height());
    // Nothing of a rectangle wholly outside the view is visible (clamping alone would read the
    // nearest column or row of the view instead).
    if (w <= 0 || h <= 0 || to[0] < 0 || to[1] < 0 || from[0] >= w || from[1] >= h)
        return;
    // Cuts the rectangle to the view: in a view 800 wide, -5 to 1000 becomes 0 to 799.
    auto clamp = [](int v, int hi) { return std::max(0, std::min(v, hi)); };
    const BBox<2, int> rect(Vec<2, int>(clamp(from[0], w - 1), clamp(from[1], h - 1)),
                            Vec<2, int>(clamp(to[0], w - 1), clamp(to[1], h - 1)));
    const IImage::Format format = ImageFormat(target->Format());
    const SceneKey key = KeyOf(camera, unsigned(w), unsigned(h), format, world);

    // A picture of the whole view made under the same camera, view and world answers at once.
    if (m_viewValid && key == m_viewKey && m_view.idImage) {
        CollectIDs(*m_view.idImage, m_view.groupIDImage.get(), 0, 0, rect, ids);
        return;
    }
    // A world that cannot tell whether it changed is drawn again only when camera, rectangle
    // or validity change.
    if (idBufferNeedsUpdate(camera, rect) || (key.known && !(key == m_regionKey)) ||
        !m_picture.idImage) {
        if (!m_device)
            return;
        // The third place picked over a still view: the pointer is hovering, and one picture
        // of the whole view serves it from now on. A view that moves between picks, or a world
        // that cannot tell whether it changed, keeps drawing only what is asked.
        if (key == m_stillKey && m_stillRenders >= 2) {
            const BBox<2, int> all(Vec<2, int>(0, 0), Vec<2, int>(w - 1, h - 1));
            drawPicture(m_view, unsigned(w), unsigned(h), all, MatrixOf(camera.ViewMatrix()),
                        MatrixOf(camera.ProjectionMatrix()), world, format);
            ++m_viewRenders;
            // Recorded together with the flag, so that later picks under the same key are answered
            // by the first branch. The rectangle's picture and its own key stay untouched.
            m_viewKey = key;
            m_viewValid = true;
            if (m_view.idImage)
                CollectIDs(*m_view.idImage, m_view.groupIDImage.get(), 0, 0, rect, ids);
            return;
        }
        // The first pick under a key sets 1, a second rectangle sets 2, and a third finds 2 and
        // draws the whole view. Repeating the same rectangle needs no drawing and does not count;
        // a changed key starts again at 1.
        m_stillRenders = key == m_stillKey ? m_stillRenders + 1 : 1;
        m_stillKey = key;
        updateIDBuffer(unsigned(w), unsigned(h), rect, camera, world, format);
        m_regionKey = key;
    }
    // At this point the picture covers exactly rect, either unchanged or just drawn, so the
    // rectangle's corner is its origin.
    if (m_picture.idImage)
        CollectIDs(*m_picture.idImage, m_picture.groupIDImage.get(), rect.minimum()[0],
                   rect.minimum()[1], rect, ids);
}

// Draws the whole view and hands the image to the caller. Empty sizes give a null pointer.
std::shared_ptr<IImage> IDBufferSelection::createIDTexture(int width, int height,
                                                           const vd::ARenderCamera& camera,
                                                           Vesk::Objects::IWorld* world) {
    if (width <= 0 || height <= 0)
        return std::shared_ptr<IImage>();
    const BBox<2, int> rect(Vec<2, int>(0, 0), Vec<2, int>(width - 1, height - 1));
    updateIDBuffer(unsigned(width), unsigned(height), rect, camera, world,
                   IsDX9(m_device.Get()) ? IImage::BGRA : IImage::RGBA);
    // Whatever world it showed, the region's buffer no longer answers picks.
    m_regionKey = SceneKey();
    // Moving the image out keeps later draws from writing into what the caller holds. The empty
    // pointer makes the next pick draw again, and saveIDBuffer warn, until then.
    std::shared_ptr<IImage> image = std::move(m_picture.idImage);
    m_picture.idImage.reset();
    return image;
}

// Saves the picture of the last drawn rectangle. A picture of the whole view kept for hovering is
// not what ends up in the files.
void IDBufferSelection::saveIDBuffer(const std::wstring& idFile, const std::wstring& groupIDFile) {
    if (!m_picture.idImage) {
        ConsoleWarning("false", L"no ID buffer created. Call one of the getXX() methods first.",
                       "IDBufferSelection.cpp", __LINE__);
        return;
    }
    auto save = [](const std::shared_ptr<IImage>& image, const std::wstring& path) {
        // There is no group image unless group ids were requested; that file is then left out.
        if (!image)
            return;
        AutoPtr<vd::ASimpleTexture> texture(
            new vd::ASimpleTexture(image->width(), image->height(), 1, VeskFormat(image->format()),
                                   1, vd::eTexture2D, image->lineData(0, 0)));
        texture->Save(path);
    };
    save(m_picture.idImage, idFile);
    save(m_picture.groupIDImage, groupIDFile);
}

} // namespace orv
