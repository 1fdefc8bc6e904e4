/*
 * Hands frames from a rendering thread to a streaming thread that pulls them as bottom-up 32-bit
 * samples. Two slots carry the data: a push copies a raster into m_incoming, and FillBuffer
 * converts m_current, waits for the next frame or the end mark, then swaps the slots. The first
 * frame has to become current before FillBuffer may read, so a gate holds the consumer back until
 * then. m_frameMutex guards the exchange, and its two condition variables signal a filled and a
 * freed slot. Failures and timeouts are kept as an error code that the producer side polls with
 * getError.
 */
#include "svframework/Widgets/Video/D3D10PushSource.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "svframework/Widgets/Video/SwapRedBlue.h"
#include "svframework/Widgets/Video/VideoExporter.h"

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace orv {

namespace {

// The pixel format of the context's video render target: 8 bits per channel RGBA.
constexpr std::uint32_t kVideoFormat = 46;

using Clock = std::chrono::steady_clock;

} // namespace

const char* const D3D10PushSource::kClassId = "{50B7CCD1-9B2D-45BF-9401-691390656474}";
const wchar_t* const D3D10PushSource::kPinName = L"Images from D3D10";
constexpr std::chrono::seconds D3D10PushSource::kLockTimeout;
constexpr std::chrono::seconds D3D10PushSource::kFirstFrameTimeout;

D3D10PushSource::D3D10ImageStream::D3D10ImageStream(int frameDuration, bool doNotBlock)
    : D3D10ImageStream(frameDuration, doNotBlock, TimeLimits()) {}

D3D10PushSource::D3D10ImageStream::D3D10ImageStream(int frameDuration, bool doNotBlock,
                                                    const TimeLimits& limits)
    : m_frameDuration(frameDuration), m_doNotBlock(doNotBlock), m_limits(limits) {}

D3D10PushSource::D3D10ImageStream::~D3D10ImageStream() {
    // Waits for a FillBuffer still running, which holds this lock for its whole call, so the
    // counters are final when printed. Four ten-digit numbers and the text need under 100
    // characters, so the line fits.
    std::lock_guard<TimedMutex> shared(m_sharedLock);
    char line[160];
    std::snprintf(
        line, sizeof line, "video stats: received: %u, written: %u, missing: %u, dropped: %u\n",
        unsigned(m_received), unsigned(m_written), unsigned(m_missing), unsigned(m_dropped));
    std::fputs(line, stderr);
}

void D3D10PushSource::D3D10ImageStream::setSize(int width, int height) {
    // The size is fixed once connected, because FillBuffer sizes and crops each sample by it.
    if (m_connected)
        return;
    m_width = width;
    m_height = height;
}

std::int32_t D3D10PushSource::D3D10ImageStream::GetMediaType(int position, MediaType* type) const {
    if (!type)
        return E_POINTER_;
    if (position < 0)
        return E_INVALIDARG_;
    // Exactly one type is offered, at position 0, built from the current size and frame duration.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS_;
    *type = MediaType();
    type->video = true;
    type->rgb32 = true;
    type->fixedSizeSamples = true;
    type->hasFormat = true;
    type->width = m_width;
    type->height = m_height;
    type->bitCount = 32;
    // Four bytes per pixel without row padding: 800 x 600 gives 1920000 bytes, the same amount
    // FillBuffer writes.
    type->sampleSize = m_width * m_height * 4;
    // Milliseconds become units of 100 nanoseconds: a frame of 40 ms gives 400000.
    type->averageTimePerFrame = std::int64_t(m_frameDuration) * 10000;
    return S_OK_;
}

std::int32_t D3D10PushSource::D3D10ImageStream::CheckMediaType(const MediaType* type) const {
    if (!type)
        return E_POINTER_;
    // The size must match exactly, since FillBuffer can crop a frame but does not scale one.
    if (type->video && type->fixedSizeSamples && type->rgb32 && type->hasFormat &&
        type->width == m_width && type->height == m_height)
        return S_OK_;
    return E_INVALIDARG_;
}

void D3D10PushSource::D3D10ImageStream::setError(std::int32_t code) {
    // If the lock cannot be had within the limit the code is dropped, so reporting an error cannot
    // block a thread for good. A later code replaces an earlier one.
    std::unique_lock<TimedMutex> lock(m_errorMutex, m_limits.lock);
    if (lock.owns_lock())
        m_errorCode = code;
}

std::int32_t D3D10PushSource::D3D10ImageStream::getError() const {
    std::unique_lock<TimedMutex> lock(m_errorMutex, m_limits.lock);
    // A lock that stays taken is itself reported as an internal error, so a polling caller stops
    // instead of going on as if all were well.
    return lock.owns_lock() ? m_errorCode : std::int32_t(VideoExporter::InternalError);
}

void D3D10PushSource::D3D10ImageStream::consumerStopped() {
    std::unique_lock<TimedMutex> lock(m_frameMutex, m_limits.lock);
    m_consumerGone = true;
    // Wakes a push waiting for a free slot; its wait also ends on m_consumerGone.
    m_frameConsumed.notify_all();
}

void D3D10PushSource::D3D10ImageStream::firstHandOver() {
    // True exactly once: the first frame becomes current before the streaming thread may read
    // it, which the gate guarantees.
    std::lock_guard<TimedMutex> lock(m_frameMutex);
    // The first frame stays in m_incoming until the second push or the end of the stream calls
    // this. That leaves m_incoming free for the following frame while FillBuffer reads the first.
    if (m_incoming.texture && !m_current.texture) {
        std::swap(m_incoming, m_current);
        m_framePending = false;
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_gateOpen = true;
        m_gateOpened.notify_all();
    }
}

void D3D10PushSource::D3D10ImageStream::pushRaster(vd::IMappableRaster* raster,
                                                   std::int64_t timestamp) {
    push(raster, timestamp, false);
}

void D3D10PushSource::D3D10ImageStream::endOfStream() {
    push(nullptr, 0, true);
}

void D3D10PushSource::D3D10ImageStream::push(vd::IMappableRaster* raster, std::int64_t timestamp,
                                             bool end) {
    // Has to come before the timed lock below, because it takes m_frameMutex itself and releases
    // it on return.
    firstHandOver();
    if (end) {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        // The gate is still shut after the hand-over, so no frame ever arrived. The flag wakes
        // FillBuffer at once rather than letting it sit out the first-frame limit.
        if (!m_gateOpen) {
            m_endWithoutFrame = true;
            m_gateOpened.notify_all();
        }
    }
    std::unique_lock<TimedMutex> lock(m_frameMutex, m_limits.lock);
    if (!lock.owns_lock()) {
        setError(VideoExporter::SendTimeout);
        if (end) {
            // Without the lock the slot may not be touched, so the end is passed on through this
            // atomic flag, which the waits in FillBuffer also test.
            m_endRequested = true;
            m_frameAvailable.notify_all();
        }
        return;
    }
    if (end) {
        // A frame still pending is the last one: it is delivered before the end, not marked
        // over (that would lose it).
        if (m_framePending && !m_incoming.endOfStream &&
            !m_frameConsumed.wait_for(lock, m_limits.lock,
                                      [this] { return !m_framePending || m_consumerGone; }))
            setError(VideoExporter::SendTimeout);
        // The end travels through the slot like a frame: FillBuffer swaps it in after its current
        // sample, and the following call returns S_FALSE_.
        m_incoming.endOfStream = true;
        m_framePending = true;
        m_frameAvailable.notify_all();
        return;
    }
    if (m_consumerGone)
        return;
    ++m_received;
    if (m_framePending) {
        // In this mode the renderer is not held up: the frame already pending stays and the new
        // one is thrown away, counted as both received and dropped.
        if (m_doNotBlock) {
            ++m_dropped;
            m_frameAvailable.notify_all();
            return;
        }
        // Waiting releases m_frameMutex, so FillBuffer can take the pending frame and free the
        // slot.
        if (!m_frameConsumed.wait_for(lock, m_limits.lock,
                                      [this] { return !m_framePending || m_consumerGone; })) {
            setError(VideoExporter::SendTimeout);
            return;
        }
    }
    // Tested again because the wait above also ends when the consumer stops, and then nobody would
    // read the frame.
    if (m_consumerGone)
        return;
    if (!raster) {
        setError(VideoExporter::InternalError);
        return;
    }
    const unsigned w = raster->Width(), h = raster->Height();
    // The swaps let two textures circulate, so a new one is made only for an empty slot or a
    // changed frame size.
    if (!m_incoming.texture || m_incoming.texture->Width() != w ||
        m_incoming.texture->Height() != h) {
        // Releases the old texture before the new one is allocated, and leaves the slot empty if
        // the allocation fails, which the test below relies on.
        m_incoming.texture = nullptr;
        try {
            m_incoming.texture = AutoPtr<vd::ASimpleTexture>(
                new vd::ASimpleTexture(w, h, 1, kVideoFormat, 1, vd::eTexture2D, nullptr, 1));
        } catch (const std::bad_alloc&) {
        }
        if (!m_incoming.texture) {
            setError(VideoExporter::OutOfGraphicsMemory);
            return;
        }
    }
    void* src = nullptr;
    unsigned pitch = 0;
    if (!raster->Map(vd::eMapRead, &src, &pitch) || !src) {
        setError(VideoExporter::OutOfGraphicsMemory);
        return;
    }
    // Mapped rows can be longer than the pixels in them. With a width of 800 and a pitch of 3328,
    // row 2 is read at 6656 and stored at 6400, so the texture receives rows without gaps.
    std::vector<std::uint8_t> packed(std::size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(packed.data() + std::size_t(y) * w * 4,
                    static_cast<const std::uint8_t*>(src) + std::size_t(y) * pitch, w * 4);
    raster->Unmap();
    m_incoming.texture->SetLevelData(0, 0, packed.data(), packed.size());
    m_incoming.timestamp = timestamp;
    m_incoming.endOfStream = false;
    // Set only once texture, timestamp and end flag are complete, as FillBuffer takes the slot as
    // it stands when it sees this.
    m_framePending = true;
    m_frameAvailable.notify_all();
}

std::int32_t D3D10PushSource::D3D10ImageStream::FillBuffer(MediaSample* sample) {
    if (!sample)
        return E_POINTER_;
    // Held for the whole call, so neither the destructor nor a second call can get at the current
    // frame or the counters meanwhile.
    std::lock_guard<TimedMutex> shared(m_sharedLock);
    {
        std::unique_lock<std::mutex> gate(m_gateMutex);
        // The first frame has its own time limit, separate from the one used for each later wait.
        if (!m_gateOpened.wait_for(gate, m_limits.firstFrame, [this] {
                return m_gateOpen || m_endWithoutFrame || m_endRequested.load();
            })) {
            setError(VideoExporter::ReceiveTimeout);
            return E_ABORT_;
        }
        if (!m_gateOpen) { // an end without any frame
            setError(VideoExporter::ReceiveTimeout);
            return E_ABORT_;
        }
    }
    // An earlier call swapped in the end mark, so there is no picture left to deliver.
    if (m_current.endOfStream)
        return S_FALSE_;
    if (!m_current.texture) {
        setError(VideoExporter::InternalError);
        return E_POINTER_;
    }
    const int tw = int(m_current.texture->Width()), th = int(m_current.texture->Height());
    // A larger texture is cropped around its centre, but a smaller one cannot fill the sample and
    // is refused.
    if (tw < m_width || th < m_height) {
        setError(VideoExporter::InternalError);
        return E_ABORT_;
    }
    void* data = nullptr;
    unsigned pitch = 0;
    // Read without m_frameMutex: with the gate open, a push fills m_incoming, and the swap further
    // down happens on this thread.
    if (!m_current.texture->MapLevel(0, 0, vd::eMapRead, &data, &pitch) || !data) {
        setError(VideoExporter::InternalError);
        return E_ABORT_;
    }
    const std::size_t rowBytes = std::size_t(m_width) * 4;
    sample->data.resize(rowBytes * std::size_t(m_height));
    // The surplus is split evenly: a 1000 x 700 texture for an 800 x 600 sample skips 50 rows at
    // the top and 100 pixels at the left.
    const int top = (th - m_height) / 2, left = (tw - m_width) / 2;
    // Texture rows run top to bottom; the sample is bottom-up.
    for (int y = 0; y < m_height; ++y) {
        const auto* srcRow = static_cast<const std::uint8_t*>(data) + std::size_t(top + y) * pitch +
                             std::size_t(left) * 4;
        swapRedBlue(srcRow, sample->data.data() + std::size_t(m_height - 1 - y) * rowBytes,
                    rowBytes);
    }
    m_current.texture->UnmapLevel();
    // With a timestamp of 80 ms and a duration of 40 ms the sample runs from 800000 to 1200000.
    sample->start = m_current.timestamp * 10000;
    sample->stop = (m_current.timestamp + m_frameDuration) * 10000;

    std::unique_lock<TimedMutex> lock(m_frameMutex, m_limits.lock);
    if (!lock.owns_lock()) {
        setError(VideoExporter::ReceiveTimeout);
        return E_ABORT_;
    }
    // The sample is already filled, but the call returns only when its successor or the end is
    // known. Otherwise the next call would find no valid current slot.
    if (!m_frameAvailable.wait_for(lock, m_limits.lock,
                                   [this] { return m_framePending || m_endRequested.load(); })) {
        setError(VideoExporter::ReceiveTimeout);
        return E_ABORT_;
    }
    if (!m_framePending) { // the end mark came without the lock: end after this sample
        m_incoming = FrameSlot();
        m_incoming.endOfStream = true;
    } else {
        // Counts the frames that would have fitted into the gap: 0 ms followed by 120 ms at 40 ms
        // per frame gives 120 / 40 - 1 = 2 missing.
        const std::int64_t d = m_incoming.timestamp - m_current.timestamp;
        if (!m_incoming.endOfStream && d > m_frameDuration)
            m_missing += std::uint32_t(d / m_frameDuration - 1);
    }
    // Done under the lock and before the notification, so a waiting push wakes to a slot it may
    // overwrite.
    std::swap(m_incoming, m_current);
    m_framePending = false;
    m_frameConsumed.notify_all();
    lock.unlock();
    ++m_written;
    sample->syncPoint = true;
    return S_OK_;
}

std::unique_ptr<D3D10PushSource>
D3D10PushSource::CreateInstance(std::int32_t* result, int frameDuration, bool doNotBlock) {
    return CreateInstance(result, frameDuration, doNotBlock, TimeLimits());
}

std::unique_ptr<D3D10PushSource> D3D10PushSource::CreateInstance(std::int32_t* result,
                                                                 int frameDuration, bool doNotBlock,
                                                                 const TimeLimits& limits) {
    std::unique_ptr<D3D10PushSource> source;
    try {
        source.reset(new D3D10PushSource(frameDuration, doNotBlock, limits));
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into a result code and a null pointer; the result
        // pointer itself is optional.
        if (result)
            *result = E_OUTOFMEMORY_;
        return nullptr;
    }
    if (result)
        *result = S_OK_;
    return source;
}

D3D10PushSource::D3D10PushSource(int frameDuration, bool doNotBlock, const TimeLimits& limits)
    : m_stream(new D3D10ImageStream(frameDuration, doNotBlock, limits)) {}

D3D10PushSource::~D3D10PushSource() = default;

void D3D10PushSource::setFrameSize(int width, int height) {
    if (m_stream)
        m_stream->setSize(width, height);
}

void D3D10PushSource::pushFrame(vd::ATarget* target, std::int64_t timestamp) {
    if (!m_stream)
        return;
    if (!target) {
        m_stream->setError(VideoExporter::InternalError);
        return;
    }
    // The target's readable raster resolves a multisampled target on the way.
    AutoPtr<vd::IMappableRaster> raster = target->MappableRaster(0);
    if (!raster) {
        // A raster that cannot be had is reported as lack of graphics memory, and the frame is
        // skipped.
        m_stream->setError(VideoExporter::OutOfGraphicsMemory);
        return;
    }
    // The local AutoPtr keeps the raster alive until the push has copied its pixels.
    m_stream->pushRaster(raster.Get(), timestamp);
}

void D3D10PushSource::pushRaster(vd::IMappableRaster* raster, std::int64_t timestamp) {
    if (m_stream)
        m_stream->pushRaster(raster, timestamp);
}

void D3D10PushSource::endOfStream() {
    if (m_stream)
        m_stream->endOfStream();
}

std::int32_t D3D10PushSource::getError() const {
    return m_stream ? m_stream->getError() : 0;
}

} // namespace orv
