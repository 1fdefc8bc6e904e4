#include "svcore/SffZlibStream.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace {
constexpr unsigned kBufferSize = 65536;

// One tile after another: the input buffer passes to the next stream on the thread rather
// than back to the allocator (see the reader's chunk).
thread_local std::unique_ptr<unsigned char[]> t_spareInput;

std::unique_ptr<unsigned char[]> takeBuffer() {
    if (t_spareInput)
        return std::move(t_spareInput);
    return std::unique_ptr<unsigned char[]>(new unsigned char[kBufferSize]);
}
} // namespace

struct inflating_input_stream::State {
    sff_input_stream* source = nullptr;
    z_stream zs{};
    bool live = false;     // inflateInit succeeded and inflateEnd is still due
    bool finished = false; // the zlib stream ended
    // Left uninitialised: a tile is a few kilobytes, and clearing the whole buffer for each
    // one cost more than inflating it.
    std::unique_ptr<unsigned char[]> in = takeBuffer();

    ~State() {
        if (!t_spareInput)
            t_spareInput = std::move(in);
    }

    void init() {
        zs = z_stream{};
        if (inflateInit(&zs) != Z_OK)
            throw std::runtime_error("Inflate init error.");
        live = true;
        finished = false;
    }
    void end() {
        if (live)
            inflateEnd(&zs);
        live = false;
    }
    [[noreturn]] void fail() {
        end();
        throw std::runtime_error("Inflate error.");
    }
};

inflating_input_stream::inflating_input_stream(sff_input_stream* source) : m_state(new State) {
    m_state->source = source;
    m_state->init();
}

inflating_input_stream::~inflating_input_stream() {
    m_state->end();
}

void inflating_input_stream::rewind() {
    m_state->end();
    m_state->init();
}

int inflating_input_stream::read(void* buffer, unsigned size) {
    State& s = *m_state;
    if (size > 0x7fffffffu)
        size = 0x7fffffffu;
    auto* dst = static_cast<unsigned char*>(buffer);
    unsigned delivered = 0;
    // Inflates straight into the caller's buffer: no staging buffer, no second copy.
    while (delivered < size) {
        if (s.finished)
            return static_cast<int>(delivered);
        if (!s.live)
            s.fail();
        if (s.zs.avail_in == 0) {
            const int n = s.source ? s.source->read(s.in.get(), kBufferSize) : 0;
            // A compressed body that stops before its zlib stream ends is a
            // damaged file, not a shorter one.
            if (n <= 0 || static_cast<unsigned>(n) > kBufferSize)
                s.fail();
            s.zs.next_in = s.in.get();
            s.zs.avail_in = static_cast<uInt>(n);
        }
        s.zs.next_out = dst + delivered;
        s.zs.avail_out = static_cast<uInt>(size - delivered);
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        switch (rc) {
        case Z_OK:
            break;
        case Z_STREAM_END:
            s.finished = true;
            break;
        case Z_BUF_ERROR:
            // No progress possible: fine only while more input is due.
            if (s.zs.avail_in != 0)
                s.fail();
            break;
        default: // Z_NEED_DICT, Z_DATA_ERROR, Z_MEM_ERROR, Z_STREAM_ERROR
            s.fail();
        }
        delivered = size - s.zs.avail_out;
    }
    return static_cast<int>(delivered);
}

struct deflating_output_stream::State {
    sff_output_stream* sink = nullptr;
    bool finished = false;
    z_stream zs{};
    std::vector<unsigned char> out = std::vector<unsigned char>(kBufferSize);

    void drain(int flush) {
        int rc;
        do {
            zs.next_out = out.data();
            zs.avail_out = kBufferSize;
            rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("Something bad happened during SFZ compression.");
            const unsigned produced = kBufferSize - zs.avail_out;
            if (produced)
                sink->write(out.data(), produced);
            if (rc == Z_BUF_ERROR && !produced)
                break; // nothing left to do; never spin
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
};

deflating_output_stream::deflating_output_stream(sff_output_stream* sink) : m_state(new State) {
    m_state->sink = sink;
    if (!sink || deflateInit(&m_state->zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("Failed to init ZIP stream");
}

deflating_output_stream::~deflating_output_stream() {
    try {
        if (!m_state->finished)
            m_state->drain(Z_FINISH);
    } catch (...) {
        // A destructor cannot report; the sink's own write already failed loudly
        // for the body, and the tail is lost with it.
    }
    deflateEnd(&m_state->zs);
}

void deflating_output_stream::finish() {
    if (m_state->finished)
        return;
    // Marked first: a sink that failed on the tail is not asked again by the destructor.
    m_state->finished = true;
    m_state->drain(Z_FINISH);
}

void deflating_output_stream::write(const void* data, unsigned size) {
    if (m_state->finished)
        throw std::logic_error("SFZ stream written after it was finished.");
    if (!size)
        return;
    m_state->zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_state->zs.avail_in = size;
    m_state->drain(Z_NO_FLUSH);
}
