/*
 * Finds which objects are visible in a rectangle of a view by drawing their ids as colours and
 * reading the pixels back. getIDBufferRegion is the usual way in: it clamps the rectangle, answers
 * from remembered pixels or the last buffer where it can, and otherwise has updateIDBuffer draw
 * just that rectangle through a narrowed projection. Camera matrices, rectangle, a key of the
 * scene and a validity flag together decide whether the last buffer still holds. createIDTexture
 * draws a whole view and gives the image away, which forces the next query to draw again.
 */
#include "svvisual/IDBufferSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/Pipeline.h"
#include "Vesk/States.h"
#include "Vesk/Traversal.h"
#include "svcore/images/ImageUtil.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/VeskHelpers/WorldKey.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

namespace {

const wchar_t* const kAgentName = L"ORV_IDBufferSelectionAgent";

bool IsDX9(const vd::AVirtualDevice* device) {
    return device && device->APIName() == L"VirtualDeviceDx9";
}

std::uint32_t VeskFormat(IImage::Format f) {
    return f == IImage::BGRA ? vd::eFormatBGRA8 : vd::eFormatRGBA8;
}

IImage::Format ImageFormat(std::uint32_t veskFormat) {
    return veskFormat == vd::eFormatBGRA8 ? IImage::BGRA : IImage::RGBA;
}

Vesk::mat4<float> MatrixOf(const AutoPtr<Vesk::Objects::SharedMatrix>& m) {
    return m ? Vesk::mat4<float>(m->Matrix()) : Vesk::mat4<float>();
}

// Element-wise, exactly; a NaN counts as a difference.
bool SameMatrix(const Vesk::mat4<float>& a, const Vesk::mat4<float>& b) {
    // Written as a negated equality because a NaN is not equal even to itself; a matrix with a NaN
    // thus never matches and the buffer is drawn again.
    for (int i = 0; i < 16; ++i)
        if (!(a.Data()[i] == b.Data()[i]))
            return false;
    return true;
}

// Enough for every pixel a pointer crosses between two camera moves; past it the oldest picks
// are dropped with the rest.
constexpr std::size_t kRememberedPixels = 4096;

// Row in the upper half, column in the lower, so different pixels never share a key: column 3 of
// row 2 becomes 2 * 2^32 + 3 = 8589934595. The inner casts keep a sign from spreading into the
// other half.
std::uint64_t PixelWord(const Vec<2, int>& pixel) {
    return std::uint64_t(std::uint32_t(pixel[1])) << 32 | std::uint32_t(pixel[0]);
}

bool SameRegion(const BBox<2, int>& a, const BBox<2, int>& b) {
    // Two invalid rectangles count as the same, whatever their corners hold.
    return a == b || (!a.isValid() && !b.isValid());
}

// Copies level 0 of a target into the image: straight into it when its rows hold the target's,
// else through a mapped copy, in one block when the pitches agree.
void ReadBack(vd::AVirtualDevice& device, vd::ATarget* target, IImage& image) {
    // The direct read fills the image's whole block, so it needs equal sizes and rows of at least
    // four bytes per pixel. If a condition fails or the device refuses, the mapped copy below
    // takes over.
    if (image.width() == target->Width() && image.height() == target->Height() &&
        image.rowPitch() % 4 == 0 && image.rowPitch() >= image.width() * 4 &&
        device.ReadTarget(target, image.lineData(0, 0), std::size_t(image.sizeInBytes()),
                          image.rowPitch()))
        return;
    AutoPtr<vd::IMappableRaster> raster = target->MappableRaster(0);
    void* data = nullptr;
    unsigned pitch = 0;
    // When the target cannot be mapped, the image keeps the contents it had.
    if (!raster || !raster->Map(vd::eMapRead, &data, &pitch))
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::uint32_t rows = std::min(image.height(), target->Height());
    if (image.rowPitch() == pitch && image.height() == target->Height()) {
        std::memcpy(image.lineData(0, 0), bytes, std::size_t(image.sizeInBytes()));
    } else {
        // The shorter pitch bounds the copy, so neither side is overrun: with pitches of 400 and
        // 512 bytes each row copies 400.
        const std::size_t row = std::min<std::size_t>(image.rowPitch(), pitch);
        for (std::uint32_t y = 0; y < rows; ++y)
            std::memcpy(image.lineData(y, 0), bytes + std::size_t(y) * pitch, row);
    }
    raster->Unmap();
}

} // namespace

// Creates the two id effects that serve as the default when no agent is registered, one for ids
// stored per vertex and one for instanced geometry.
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

void IDBufferSelection::registerGroupIDAgent(vg::AAgent* agent) {
    // Registering the same agent again must not go on, as the code below would delete the agent it
    // has just stored.
    if (agent && agent == m_groupIDAgent.Get())
        return;
    // Holds the old agent until the new one is in place, so the member never points to a deleted
    // agent.
    AutoPtr<vg::AAgent> previous = m_groupIDAgent;
    m_groupIDAgent = agent;
    if (previous)
        previous->Delete();
}

// The remembered pixels go as well: the next drawing makes the buffer valid again, and under an
// unchanged key they would otherwise come back as answers.
void IDBufferSelection::invalidateIDBuffer() {
    m_valid = false;
    m_pixels.clear();
}

// Sums up all that decides what a pixel shows: view size, format, camera and world. The key is
// known only if each part could be judged; an unknown key must not be used to reuse pixels.
IDBufferSelection::SceneKey IDBufferSelection::KeyOf(const vd::IRenderCamera& camera,
                                                     unsigned viewWidth, unsigned viewHeight,
                                                     IImage::Format format,
                                                     Vesk::Objects::IWorld* world) {
    WorldKey key;
    // Width and height share one word, width in the upper half, so 800 x 600 and 600 x 800 give
    // different words.
    key.addWord(std::uint64_t(viewWidth) << 32 | viewHeight);
    key.addWord(std::uint64_t(format));
    key.addCamera(camera);
    key.addWorld(world);
    SceneKey out;
    out.value = key.value();
    out.known = key.known();
    return out;
}

void IDBufferSelection::rememberPixel(const SceneKey& key, const Vec<2, int>& pixel,
                                      const IDColor& color) {
    if (!key.known)
        return;
    // The map holds pixels of a single key, so another key empties it. A full map is emptied in
    // the same way, which keeps its size at 4096 entries or fewer.
    if (!(key == m_pixelKey) || m_pixels.size() >= kRememberedPixels) {
        m_pixels.clear();
        m_pixelKey = key;
    }
    m_pixels[PixelWord(pixel)] = color;
}

// Changes a projection so that the rectangle, given in pixels with both corners included and row 0
// at the top, fills the whole target. A one-pixel query then needs a target of one pixel only.
Vesk::mat4<float> IDBufferSelection::NarrowProjection(const Vesk::mat4<float>& projection,
                                                      unsigned viewWidth, unsigned viewHeight,
                                                      const BBox<2, int>& rect) {
    const float w = float(viewWidth), h = float(viewHeight);
    const Vec<2, int>& mn = rect.minimum();
    const Vec<2, int>& mx = rect.maximum();
    // Edges in device coordinates from -1 to 1; the + 1 takes in the last column. In a view 100
    // pixels wide, column 50 alone gives l = 0 and r = 0.02, so x is scaled by 100 and ox is -1,
    // which maps 0 to 0.02 onto -1 to 1.
    const float l = float(mn[0]) / w * 2.0f - 1.0f;
    const float r = float(mx[0] + 1) / w * 2.0f - 1.0f;
    // Pixel rows count downwards and device coordinates upwards, hence the subtraction from h. In
    // a view 100 pixels high, row 0 gives t = 1 and b = 0.98.
    const float t = (h - float(mn[1])) / h * 2.0f - 1.0f;
    const float b = (h - float(mx[1]) - 1.0f) / h * 2.0f - 1.0f;
    Vesk::mat4<float> m = projection;
    m[0][0] = 2.0f * m[0][0] / (r - l);
    m[1][1] = 2.0f * m[1][1] / (t - b);
    const float ox = -(r + l) / (r - l), oy = -(t + b) / (t - b);
    // A nonzero last element marks a parallel projection, where w is constant and the shift
    // belongs in the translation row. A perspective one divides by depth, so the shift goes into
    // the depth row. The entries are replaced, not added to, so a centred projection is expected.
    if (m[3][3] != 0.0f) {
        m[3][0] = ox;
        m[3][1] = oy;
    } else {
        m[2][0] = ox;
        m[2][1] = oy;
    }
    return m;
}

// Compares rectangle and camera with those stored by the last updateIDBuffer. The scene key is not
// looked at here; getIDBufferRegion tests it separately.
bool IDBufferSelection::idBufferNeedsUpdate(const vd::IRenderCamera& camera,
                                            const BBox<2, int>& rect) const {
    if (!m_idTarget)
        return true;
    if (!SameRegion(rect, m_region))
        return true;
    if (!SameMatrix(MatrixOf(camera.ViewMatrix()), m_viewMatrix) ||
        !SameMatrix(MatrixOf(camera.ProjectionMatrix()), m_projectionMatrix))
        return true;
    return !m_valid;
}

// Draws the rectangle of the world into the id targets and reads them back into the images. The
// rectangle must lie in the view and have its corners in order, as both callers ensure, because
// its size is computed without a check.
void IDBufferSelection::updateIDBuffer(unsigned viewWidth, unsigned viewHeight,
                                       const BBox<2, int>& rect, const vd::IRenderCamera& camera,
                                       Vesk::Objects::IWorld* world, IImage::Format format) {
    if (!m_device)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // Both corners belong to the rectangle, so minimum 5 and maximum 5 make a width of 1.
    const unsigned w = unsigned(rect.maximum()[0] - rect.minimum()[0] + 1);
    const unsigned h = unsigned(rect.maximum()[1] - rect.minimum()[1] + 1);
    // The three targets are bound together and are therefore replaced together when the size
    // changes; queries of equal size reuse them.
    if (!m_idTarget || m_idTarget->Width() != w || m_idTarget->Height() != h) {
        m_idTarget = m_device->CreateRenderTarget(w, h, 1, VeskFormat(format));
        m_groupIDTarget.Reset();
        if (m_withGroupIDs)
            m_groupIDTarget = m_device->CreateRenderTarget(
                w, h, 1, IsDX9(m_device.Get()) ? vd::eFormatBGRA8 : vd::eFormatRGBA8);
        m_depthTarget = m_device->CreateDepthTarget(w, h);
    }
    // The camera's own matrices are stored, not the narrowed ones, since idBufferNeedsUpdate
    // compares them with the camera of the next query.
    m_viewMatrix = MatrixOf(camera.ViewMatrix());
    m_projectionMatrix = MatrixOf(camera.ProjectionMatrix());
    m_region = rect;

    AutoPtr<vd::ARenderCamera> narrowed(
        new vd::ARenderCamera(new Vesk::Objects::SharedMatrix(m_viewMatrix),
                              new Vesk::Objects::SharedMatrix(NarrowProjection(
                                  m_projectionMatrix, viewWidth, viewHeight, rect))));

    // The agent: a clone of the registered one, else one of the two id effects; known by the
    // process-wide name the agent list refers to for the duration of this render.
    AutoPtr<Vesk::Objects::IBaseInterface> agent;
    if (m_groupIDAgent)
        agent = m_groupIDAgent->Clone();
    else
        agent = new HighlightingAgent(m_idEffect.Get(), m_instancedIDEffect.Get());
    // The agent list below takes its agents by name, so the agent has to be registered before the
    // pipeline is built and stays so until the render is over.
    Vesk::Objects::ObjModel::Factory().ReplaceObject(kAgentName, agent);

    m_device->StartFrame();
    m_device->PushRasterizerState();
    m_device->PushBlendState();
    m_device->PushDepthStencilState();
    // The group target may be null; the count passed below is then 1 and the second entry is not
    // used.
    vd::ATarget* targets[] = {m_idTarget.Get(), m_groupIDTarget.Get()};
    if (m_idTarget && m_depthTarget &&
        m_device->SetRenderTargets(m_groupIDTarget ? 2 : 1, targets, m_depthTarget.Get())) {
        // Cleared to zero, so a pixel that no object covers reads back as id 0.
        m_device->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 0, 0), 1.0f);
        m_device->BindRasterizerState(new vd::FillNoCull);
        m_device->BindBlendState(new vd::BlendOff);
        m_device->BindDepthStencilState(new vd::ZLessEqual);
        if (world) {
            AutoPtr<vg::APipeline> pipeline(new vg::APipeline(m_device.Get()));
            AutoPtr<vg::ListOfAgents> agents(new vg::ListOfAgents);
            // The id agent stands before DrawAgent, as the effect it sets in the context must be
            // there when the geometry is drawn.
            for (const wchar_t* name :
                 {L"RealizeBoxAgent", L"FrustumAgent", kAgentName, L"SwapAgent", L"DrawAgent"})
                agents->AddAgent(name);
            pipeline->Agents(agents.Get());
            AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(m_device.Get()));
            ctx->ApplyCamera(narrowed.Get());
            AutoPtr<vg::TraversalState> root(vg::TraversalState::NewTraversalState(nullptr, 0));
            pipeline->Run(*ctx, root.Get(), world);
        }
        // The targets are unbound before they are read back below.
        m_device->SetRenderTargets(0, nullptr, nullptr);
    }
    m_device->UnbindSamplers(0, 16);
    // The states come off in the reverse order of the pushes, and outside the test above, so
    // pushes and pops balance even if the targets could not be bound.
    m_device->PopDepthStencilState();
    m_device->PopBlendState();
    m_device->PopRasterizerState();
    m_device->EndFrame();
    Vesk::Objects::ObjModel::Factory().RemoveObject(kAgentName);
    ++m_renders;

    // The images are kept from render to render and made anew only when size or format no longer
    // fits, or when createIDTexture has given the id image away.
    if (!m_idImage || m_idImage->width() != w || m_idImage->height() != h ||
        m_idImage->format() != format)
        m_idImage = ImageUtil::CreateImage(w, h, format, 1);
    if (m_withGroupIDs &&
        (!m_groupIDImage || m_groupIDImage->width() != w || m_groupIDImage->height() != h))
        m_groupIDImage = ImageUtil::CreateImage(w, h, IImage::RGBA, 1);
    if (m_idImage && m_idTarget)
        ReadBack(*m_device, m_idTarget.Get(), *m_idImage);
    if (m_groupIDImage && m_groupIDTarget)
        ReadBack(*m_device, m_groupIDTarget.Get(), *m_groupIDImage);
    m_valid = true;
}

// Adds the ids seen in the rectangle to the set, which is not cleared first; both corners are
// included. The given target supplies only view size and format and is not drawn into.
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
    // Limits a rectangle that is partly outside to the view: in a view 100 pixels wide, columns -5
    // to 120 become 0 to 99.
    auto clamp = [](int v, int hi) { return std::max(0, std::min(v, hi)); };
    const BBox<2, int> rect(Vec<2, int>(clamp(from[0], w - 1), clamp(from[1], h - 1)),
                            Vec<2, int>(clamp(to[0], w - 1), clamp(to[1], h - 1)));
    const IImage::Format format = ImageFormat(target->Format());
    const SceneKey key = KeyOf(camera, unsigned(w), unsigned(h), format, world);
    const bool onePixel = rect.minimum() == rect.maximum();
    // A pixel drawn on its own before, under the same camera, view and world, shows the same.
    if (onePixel && m_valid && key == m_pixelKey) {
        // The map belongs to the key just compared, so the pixel's position is enough to find its
        // colour.
        const auto known = m_pixels.find(PixelWord(rect.minimum()));
        if (known != m_pixels.end()) {
            ids.insert(known->second);
            return;
        }
    }
    // A world that cannot tell whether it changed is drawn again only when camera, rectangle
    // or validity change; a buffer handed over by createIDTexture is drawn again.
    if (idBufferNeedsUpdate(camera, rect) || (key.known && !(key == m_regionKey)) || !m_idImage) {
        updateIDBuffer(unsigned(w), unsigned(h), rect, camera, world, format);
        // Stored next to the buffer it describes, so the next query can tell whether the world has
        // changed since.
        m_regionKey = key;
    }
    if (!m_idImage)
        return;
    // The buffer is exactly one pixel large here, so its first four bytes are the answer wherever
    // in the view the pixel lies.
    if (onePixel && m_idImage->width() >= 1 && m_idImage->height() >= 1) {
        IDColor c;
        std::memcpy(&c.localIDColor, m_idImage->lineData(0, 0), 4);
        if (m_groupIDImage)
            std::memcpy(&c.groupIDColor, m_groupIDImage->lineData(0, 0), 4);
        rememberPixel(key, rect.minimum(), c);
    }
    // The smaller of rectangle and image bounds the loops, so they stay inside the image.
    const std::uint32_t cols =
        std::min(std::uint32_t(rect.maximum()[0] - rect.minimum()[0] + 1), m_idImage->width());
    const std::uint32_t rows =
        std::min(std::uint32_t(rect.maximum()[1] - rect.minimum()[1] + 1), m_idImage->height());
    const std::uint32_t stride = m_idImage->rowPitch() & ~3u;
    const unsigned char* local = m_idImage->lineData(0, 0);
    const unsigned char* group = m_groupIDImage ? m_groupIDImage->lineData(0, 0) : nullptr;
    // Neighbouring pixels mostly show the same object: a pixel like the one before it is
    // already in the set, and a whole view then costs a comparison per pixel, not a lookup.
    bool havePrevious = false;
    IDColor previous;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const unsigned char* localRow = local + std::size_t(y) * stride;
        const unsigned char* groupRow = group ? group + std::size_t(y) * stride : nullptr;
        for (std::uint32_t x = 0; x < cols; ++x) {
            IDColor c;
            std::memcpy(&c.localIDColor, localRow + std::size_t(x) * 4, 4);
            if (groupRow)
                std::memcpy(&c.groupIDColor, groupRow + std::size_t(x) * 4, 4);
            // Only the pixel just before is compared. An id that returns after another one is
            // inserted again, which a set ignores.
            if (havePrevious && c == previous)
                continue;
            ids.insert(c);
            previous = c;
            havePrevious = true;
        }
    }
}

// Draws the whole view and returns the id image, which then belongs to the caller. A width or
// height of zero or less gives null.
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
    // The image is moved out and not copied, so later renders cannot write into it. The empty
    // member makes the next getIDBufferRegion draw again and leaves saveIDBuffer nothing to save.
    std::shared_ptr<IImage> image = std::move(m_idImage);
    m_idImage.reset();
    return image;
}

// Writes the images of the last render to files for inspection. It draws nothing itself, so a
// query has to come first.
void IDBufferSelection::saveIDBuffer(const std::wstring& idFile, const std::wstring& groupIDFile) {
    if (!m_idImage) {
        ConsoleWarning("false", L"no ID buffer created. Call one of the getXX() methods first.",
                       "IDBufferSelection.cpp", __LINE__);
        return;
    }
    // A missing image is passed over, as happens to the group ids when the selection was made
    // without them.
    auto save = [](const std::shared_ptr<IImage>& image, const std::wstring& path) {
        if (!image)
            return;
        AutoPtr<vd::ASimpleTexture> texture(
            new vd::ASimpleTexture(image->width(), image->height(), 1, VeskFormat(image->format()),
                                   1, vd::eTexture2D, image->lineData(0, 0)));
        texture->Save(path);
    };
    save(m_idImage, idFile);
    save(m_groupIDImage, groupIDFile);
}

} // namespace orv
