#pragma once
// The head of a video recording: takes rendered frames on the render thread and hands them, as
// bottom-up BGRA samples, to the recording's encoder thread through two frame slots.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vesk/Textures.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// A mutex whose lock can give up after a while, built on a condition variable (thread checkers
// follow its hand-overs, which they do not for the timed locks of the C library).
class SVFRAMEWORK_EXPORT TimedMutex {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_free.wait(guard, [this] { return !m_locked; });
        m_locked = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_locked)
            return false;
        m_locked = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& d) {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_free.wait_for(guard, d, [this] { return !m_locked; }))
            return false;
        m_locked = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_locked = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_locked = false;
};

class SVFRAMEWORK_EXPORT D3D10PushSource {
public:
    // Result codes of the stream, with the values their callers know them by.
    enum Result : std::int32_t {
        S_OK_ = 0,
        S_FALSE_ = 1,
        VFW_S_NO_MORE_ITEMS_ = 0x00040103,
        E_POINTER_ = std::int32_t(0x80004003),
        E_INVALIDARG_ = std::int32_t(0x80070057),
        E_OUTOFMEMORY_ = std::int32_t(0x8007000E),
        E_UNEXPECTED_ = std::int32_t(0x8000FFFF),
        E_FAIL_ = std::int32_t(0x80004005),
        E_ABORT_ = std::int32_t(0x80004004),
    };

    static const char* const kClassId; // {50B7CCD1-9B2D-45BF-9401-691390656474}
    static const wchar_t* const kPinName;
    static constexpr std::chrono::seconds kLockTimeout{10};
    static constexpr std::chrono::seconds kFirstFrameTimeout{20};

    // How long either side of the hand-over waits for the other before it records a time-out.
    struct TimeLimits {
        std::chrono::milliseconds lock{kLockTimeout};
        std::chrono::milliseconds firstFrame{kFirstFrameTimeout};
    };

    // One sample the stream fills: bottom-up BGRA rows of width * 4 bytes.
    struct MediaSample {
        std::vector<std::uint8_t> data;
        std::int64_t start = 0; // 100-nanosecond units
        std::int64_t stop = 0;
        bool syncPoint = false;
    };

    // The output format (the only one offered).
    struct MediaType {
        bool video = false;
        bool rgb32 = false;
        bool fixedSizeSamples = false;
        bool hasFormat = false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t bitCount = 0;
        std::int32_t sampleSize = 0;
        std::int64_t averageTimePerFrame = 0;
    };

    struct FrameSlot {
        Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> texture;
        std::int64_t timestamp = 0;
        bool endOfStream = false;
    };

    class SVFRAMEWORK_EXPORT D3D10ImageStream {
    public:
        D3D10ImageStream(int frameDuration, bool doNotBlock);
        D3D10ImageStream(int frameDuration, bool doNotBlock, const TimeLimits& limits);
        ~D3D10ImageStream();
        D3D10ImageStream(const D3D10ImageStream&) = delete;
        D3D10ImageStream& operator=(const D3D10ImageStream&) = delete;

        std::int32_t GetMediaType(int position, MediaType* type) const;
        std::int32_t CheckMediaType(const MediaType* type) const;
        // Fills the sample with the current frame, then waits for its successor. S_OK_, S_FALSE_
        // at the end of the stream, an error otherwise.
        std::int32_t FillBuffer(MediaSample* sample);

        void pushRaster(Vesk::Devices::IMappableRaster* raster, std::int64_t timestamp);
        void endOfStream();
        // The streaming thread gave up: a waiting producer returns at once.
        void consumerStopped();
        void setError(std::int32_t code);
        std::int32_t getError() const;

        int width() const { return m_width; }
        int height() const { return m_height; }
        void setSize(int width, int height);
        bool connected() const { return m_connected; }
        void setConnected(bool connected) { m_connected = connected; }
        std::uint32_t dropped() const { return m_dropped; }
        std::uint32_t missing() const { return m_missing; }
        std::uint32_t received() const { return m_received; }
        std::uint32_t written() const { return m_written; }

    private:
        void push(Vesk::Devices::IMappableRaster* raster, std::int64_t timestamp, bool end);
        void firstHandOver();

        std::int32_t m_height = 240;
        std::int32_t m_width = 320;
        std::int32_t m_errorCode = 0;
        mutable TimedMutex m_errorMutex;
        const std::int32_t m_frameDuration;
        const bool m_doNotBlock;
        const TimeLimits m_limits;
        std::atomic<std::uint32_t> m_dropped{0}, m_missing{0}, m_received{0}, m_written{0};
        TimedMutex m_sharedLock;
        FrameSlot m_incoming;
        FrameSlot m_current;
        std::mutex m_gateMutex;
        std::condition_variable m_gateOpened;
        bool m_gateOpen = false;
        // The end mark came before any frame: the gate will never open, and the streaming
        // thread learns so at once instead of after the first-frame limit.
        bool m_endWithoutFrame = false;
        TimedMutex m_frameMutex;
        std::condition_variable_any m_frameAvailable;
        std::condition_variable_any m_frameConsumed;
        bool m_framePending = false;
        // An end mark that could not take frameMutex in time: the streaming thread reads it
        // instead of the slot, so that nobody writes the slot unlocked.
        std::atomic<bool> m_endRequested{false};
        std::atomic<bool> m_consumerGone{false};
        bool m_connected = false;
    };

    static std::unique_ptr<D3D10PushSource> CreateInstance(std::int32_t* result, int frameDuration,
                                                           bool doNotBlock);
    static std::unique_ptr<D3D10PushSource> CreateInstance(std::int32_t* result, int frameDuration,
                                                           bool doNotBlock,
                                                           const TimeLimits& limits);
    ~D3D10PushSource();
    D3D10PushSource(const D3D10PushSource&) = delete;
    D3D10PushSource& operator=(const D3D10PushSource&) = delete;

    void setFrameSize(int width, int height);
    // Runs with the target's GL lock held (inside the frame): reads the target back, resolving a
    // multisampled one, into the slot's own texture.
    void pushFrame(Vesk::Devices::ATarget* target, std::int64_t timestamp);
    // A frame already in memory, row 0 at the top.
    void pushRaster(Vesk::Devices::IMappableRaster* raster, std::int64_t timestamp);
    void endOfStream();
    std::int32_t getError() const;
    D3D10ImageStream* stream() { return m_stream.get(); }

private:
    D3D10PushSource(int frameDuration, bool doNotBlock, const TimeLimits& limits);
    std::unique_ptr<D3D10ImageStream> m_stream;
};

// 32-bit pixels R,G,B,A to B,G,R,A; see SwapRedBlue.h.
} // namespace orv
