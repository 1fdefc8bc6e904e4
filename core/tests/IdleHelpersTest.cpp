// The compression of an SFF body handed to idle helpers: the bytes are those the writer's own
// thread makes, whoever compresses; a writer goes on while its helper is behind; and a sink
// failing on a helper still reaches the writer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SffTestSupport.h"
#include "svcore/runtime/IdleHelpers.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffZlibStream.h"

namespace idle_helpers_test {

using namespace sfftest;

namespace {

// Runs each job on a thread of its own once it has refused the first few, like a pool whose
// workers go idle one by one (-1: refuses all).
class ThreadHelpers : public orv::IIdleHelpers {
public:
    explicit ThreadHelpers(int refuseFirst = 0) : m_refuseFirst(refuseFirst) {}
    ~ThreadHelpers() override {
        for (std::thread& t : m_threads)
            t.join();
    }
    bool tryRun(std::function<void()> job) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++asked;
        if (m_refuseFirst < 0 || asked <= m_refuseFirst)
            return false;
        ++ran;
        m_threads.emplace_back(std::move(job));
        return true;
    }
    int asked = 0, ran = 0;

private:
    int m_refuseFirst;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// A sink that takes its time on threads other than the writer's, so that the helper is still
// at work when the writer finishes and takes the rest back.
class SlowHelperSink : public MemorySink {
public:
    void write(const void* data, unsigned size) override {
        if (slow && std::this_thread::get_id() != writer)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (std::this_thread::get_id() == writer)
            ++writerWrites;
        MemorySink::write(data, size);
    }
    bool slow = false;
    // Written by the writer's own thread (its compression); only that thread counts them.
    int writerWrites = 0;
    std::thread::id writer = std::this_thread::get_id();
};

// Written in pieces of many sizes, as a tile writer writes records.
void WritePieces(deflating_output_stream& z, const Bytes& data) {
    std::mt19937 rng(3);
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 1 + rng() % 9000);
        z.write(data.data() + at, static_cast<unsigned>(n));
        at += n;
    }
}

Bytes Compress(orv::IIdleHelpers* helpers, const Bytes& data, bool slowHelper = false) {
    orv::ScopedIdleHelpers offered(helpers);
    SlowHelperSink sink;
    sink.slow = slowHelper;
    {
        deflating_output_stream z(&sink);
        WritePieces(z, data);
        z.finish();
    }
    return sink.bytes;
}

// Half noise, half runs.
Bytes Sample() {
    Bytes data(3 << 20);
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 4096) % 2 ? static_cast<unsigned char>(rng() % 7)
                                 : static_cast<unsigned char>(i / 512);
    return data;
}

Bytes Inflate(const Bytes& z, std::size_t size) {
    sff_buff_is source(z.data(), static_cast<int>(z.size()));
    inflating_input_stream in(&source);
    Bytes out(size + 1);
    const int n = in.read(out.data(), static_cast<unsigned>(out.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

} // namespace

TEST(IdleHelpers, CompressedBytesDoNotDependOnWhoCompresses) {
    const Bytes data = Sample();
    const Bytes alone = Compress(nullptr, data);
    ASSERT_EQ(Inflate(alone, data.size()), data);
    ThreadHelpers always, later(3), never(-1);
    EXPECT_EQ(Compress(&always, data), alone);
    EXPECT_EQ(Compress(&later, data), alone);
    EXPECT_EQ(Compress(&never, data), alone);
    ThreadHelpers behind;
    EXPECT_EQ(Compress(&behind, data, true), alone);
    EXPECT_GT(behind.ran, 0);
    EXPECT_GT(always.ran, 0);
    EXPECT_GT(later.ran, 0);
    EXPECT_GT(later.asked, 3);
    EXPECT_EQ(never.ran, 0);
    EXPECT_GT(never.asked, 0);
}

// A writer whose helper is far behind goes on making its data, as much as a large tile holds,
// and compresses none of it itself before it finishes.
TEST(IdleHelpers, AWriterGoesOnWhileItsHelperIsBehind) {
    const Bytes sample = Sample();
    const Bytes data(sample.begin(), sample.begin() + (3 << 19));
    ThreadHelpers helpers;
    orv::ScopedIdleHelpers offered(&helpers);
    SlowHelperSink sink;
    sink.slow = true;
    {
        deflating_output_stream z(&sink);
        WritePieces(z, data);
        EXPECT_EQ(sink.writerWrites, 0);
        z.finish();
    }
    EXPECT_GT(helpers.ran, 0);
    EXPECT_EQ(Inflate(sink.bytes, data.size()), data);
}

TEST(IdleHelpers, SmallStreamsStayOnTheirThread) {
    ThreadHelpers helpers;
    const Bytes data(20000, 7);
    EXPECT_EQ(Compress(&helpers, data), Compress(nullptr, data));
    EXPECT_EQ(helpers.asked, 0);
}

TEST(IdleHelpers, ScopesNest) {
    ThreadHelpers outer, inner;
    EXPECT_EQ(orv::IIdleHelpers::Current(), nullptr);
    {
        orv::ScopedIdleHelpers a(&outer);
        {
            orv::ScopedIdleHelpers b(&inner);
            EXPECT_EQ(orv::IIdleHelpers::Current(), &inner);
        }
        EXPECT_EQ(orv::IIdleHelpers::Current(), &outer);
    }
    EXPECT_EQ(orv::IIdleHelpers::Current(), nullptr);
}

namespace {

// Takes a few writes, then fails every one like a disk that has run out of space.
class FillingSink : public sff_output_stream {
public:
    void write(const void*, unsigned size) override {
        if (size && ++writes > 2)
            throw std::runtime_error("Failed to write SFF file.");
    }
    std::atomic<int> writes{0};
};

} // namespace

TEST(IdleHelpers, ASinkFailingOnAHelperIsReportedToTheWriter) {
    const Bytes data = Sample();
    ThreadHelpers helpers;
    orv::ScopedIdleHelpers offered(&helpers);
    FillingSink sink;
    bool thrown = false;
    {
        deflating_output_stream z(&sink);
        try {
            for (std::size_t at = 0; at < data.size(); at += 5000)
                z.write(data.data() + at,
                        static_cast<unsigned>(std::min<std::size_t>(5000, data.size() - at)));
            z.finish();
        } catch (const std::runtime_error& e) {
            thrown = true;
            EXPECT_STREQ(e.what(), "Failed to write SFF file.");
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_GT(helpers.ran, 0);
}

} // namespace idle_helpers_test
