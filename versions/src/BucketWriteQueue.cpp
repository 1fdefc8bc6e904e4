/*
 * Records the serializer calls of a row walk as a byte stream and replays them on a second thread
 * into JsonFeatureWriter. An operation is one tag byte followed by its raw operands, so the
 * recording methods and the switch in Play are two halves of one format and must change together.
 * Chunks pass through a queue guarded by m_mutex, and m_changed wakes either side. The chunk being
 * recorded belongs to the calling thread and the writer to the writing thread, so neither needs
 * the lock. A caller puts its rows between OpenWriter and CloseWriter, then asks Finish for the
 * result.
 */
#include "BucketWriteQueue.h"

#include "svversions/JsonFeatureWriter.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "Fdo/FdoDateTime.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace orv {

namespace {

// A chunk is handed on once it holds this much; at most kQueuedChunks wait to be written,
// which bounds the memory whatever the size of the table.
constexpr std::size_t kChunkBytes = 256 * 1024;
// With one chunk being recorded, eight waiting and one being played, about ten exist at once: some
// 2.5 MB, or more when single rows are large.
constexpr std::size_t kQueuedChunks = 8;

// The tags live only in memory between the two threads, so their values may change as long as they
// stay distinct.
enum Ops : char {
    kOpenWriter = 'O',
    kCloseWriter = 'C',
    kBeginFile = '[',
    kEndFile = ']',
    kBeginFeature = 'F',
    kEndFeature = 'f',
    kBeginValues = 'V',
    kEndValues = 'v',
    kBlob = 'b',
    kBool = 'o',
    kDateTime = 't',
    kDouble = 'd',
    kInt64 = 'i',
    kString = 's',
    kGeometry = 'g',
    kNull = 'n',
};

// Reads a chunk's text back in the order it was recorded.
class ChunkReader {
public:
    // Keeps pointers into the text, so the chunk has to outlive the reader.
    explicit ChunkReader(const std::string& text)
        : m_p(text.data()), m_end(text.data() + text.size()) {}
    bool AtEnd() const { return m_p >= m_end; }
    char Op() { return *m_p++; }
    // Operands follow their tags without padding, so a number may start at any address; memcpy
    // reads it there without an unaligned access. T must have the size that was recorded, or every
    // later read in the chunk is shifted.
    template <class T> T Get() {
        T value;
        std::memcpy(&value, m_p, sizeof value);
        m_p += sizeof value;
        return value;
    }
    const char* Take(std::size_t length) {
        const char* at = m_p;
        m_p += length;
        return at;
    }

private:
    const char* m_p;
    const char* m_end;
};

} // namespace

struct BucketWriteQueue::Chunk {
    std::string text;
};

BucketWriteQueue::BucketWriteQueue(const std::wstring& tableFolder, std::int64_t bucketSize,
                                   std::function<void(const std::string& path)> closedFile)
    : m_folder(tableFolder), m_bucketSize(bucketSize), m_closedFile(std::move(closedFile)),
      m_recording(std::make_unique<Chunk>()) {
    // The extra quarter leaves 64 KB for the row that crosses the limit: a chunk at 250 KB takes a
    // 60 KB row without reallocating.
    m_recording->text.reserve(kChunkBytes + kChunkBytes / 4);
    // Started last, because Run uses the other members at once.
    m_thread = std::thread([this] { Run(); });
}

BucketWriteQueue::~BucketWriteQueue() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that Run cannot miss it between testing its condition and going
        // to sleep.
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BucketWriteQueue::Op(char op) {
    m_recording->text += op;
}

void BucketWriteQueue::Bytes(const void* data, std::size_t length) {
    // An empty blob or a null text arrives with length 0 and perhaps a null pointer, which append
    // must not see.
    if (length)
        m_recording->text.append(static_cast<const char*>(data), length);
}

void BucketWriteQueue::Hand() {
    if (m_recording->text.empty())
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kQueuedChunks; });
        m_queue.push_back(std::move(m_recording));
    }
    m_changed.notify_all();
    // The old chunk was moved away, so m_recording is null up to here and has to be replaced
    // before the next Op.
    m_recording = std::make_unique<Chunk>();
    m_recording->text.reserve(kChunkBytes + kChunkBytes / 4);
}

// Results are gathered when a recorded CloseWriter is played, so a writer still open at this call
// contributes no buckets yet.
bool BucketWriteQueue::Finish(std::set<std::int64_t>* written) {
    Hand();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Run pops a chunk and sets m_busy under one lock, so an empty queue with m_busy false means
    // that nothing is in flight.
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    const bool ok = m_ok && !m_broken;
    m_ok = true;
    // The swap leaves the caller's earlier contents in m_written, which the clear below removes.
    if (written)
        written->swap(m_written);
    m_written.clear();
    return ok;
}

void BucketWriteQueue::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            break; // stopped, and everything recorded is written
        std::unique_ptr<Chunk> chunk = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Play runs unlocked: the caller can queue more meanwhile, and Play locks the same
        // non-recursive mutex itself when a writer closes.
        lock.unlock();
        m_changed.notify_all();
        bool played = true;
        // An exception leaving the thread function would end the process. Here it costs the rest
        // of this chunk, and the next chunk is still played.
        try {
            Play(*chunk);
        } catch (const std::exception& e) {
            ORV_LOG_ERROR("Writing bucket files in " << W2A_SLOW(m_folder)
                                                     << " failed: " << e.what());
            played = false;
        }
        chunk.reset();
        lock.lock();
        m_ok = m_ok && played;
        m_broken = m_broken || !played;
        m_busy = false;
        m_changed.notify_all();
    }
    lock.unlock();
    // A walk that broke off leaves its writer open: its files are closed as they are.
    m_writer.reset();
}

// m_writer is kept between calls, as the rows of one writer may span several chunks.
void BucketWriteQueue::Play(const Chunk& chunk) {
    ChunkReader in(chunk.text);
    while (!in.AtEnd()) {
        const char op = in.Op();
        if (op == kOpenWriter) {
            const auto bucket = in.Get<std::int64_t>();
            m_writer = std::make_unique<JsonFeatureWriter>(m_folder, bucket, m_bucketSize);
            if (m_closedFile)
                m_writer->SetClosedFile(m_closedFile);
            continue;
        }
        if (op == kCloseWriter) {
            if (!m_writer)
                continue; // its opening failed, which is reported already
            const bool ok = m_writer->Finish();
            // A reference into the writer, so the buckets are copied out before the reset below.
            const std::set<std::int64_t>& written = m_writer->WrittenBuckets();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ok = m_ok && ok;
                m_written.insert(written.begin(), written.end());
            }
            m_writer.reset();
            continue;
        }
        // Reached, for instance, when the writer's constructor threw and its rows follow in a
        // later chunk.
        if (!m_writer)
            throw std::logic_error("rows recorded outside a writer");
        JsonFeatureWriter& w = *m_writer;
        switch (op) {
        case kBeginFile:
            w.BeginFile();
            break;
        case kEndFile:
            w.EndFile();
            break;
        case kBeginFeature:
            w.BeginFeature(in.Get<std::int64_t>());
            break;
        case kEndFeature:
            w.EndFeature();
            break;
        case kBeginValues:
            w.BeginValues();
            break;
        case kEndValues:
            w.EndValues();
            break;
        case kBlob:
        case kGeometry: {
            const auto length = in.Get<std::int32_t>();
            const auto* data = reinterpret_cast<const unsigned char*>(in.Take(length));
            if (op == kBlob)
                w.WriteBlob("", data, length);
            else
                w.WriteGeometry("", data, length);
            break;
        }
        case kBool:
            w.WriteBool("", in.Get<char>() != 0);
            break;
        case kDateTime:
            w.WriteDateTime("", in.Get<FdoDateTime>());
            break;
        case kDouble:
            w.WriteDouble("", in.Get<double>());
            break;
        case kInt64:
            w.WriteInt64("", in.Get<std::int64_t>());
            break;
        case kString: {
            // Recorded with its terminator: the writer takes the text where it lies.
            const auto length = in.Get<std::uint32_t>();
            // The text "ab" lies as its tag, the length 2 and three bytes; taking length + 1 also
            // steps over the terminator, to the next tag.
            w.WriteString("", in.Take(length + 1));
            break;
        }
        case kNull:
            w.WriteNull("");
            break;
        default:
            // Without knowing the operand size of a tag, the next operation cannot be found, so
            // the chunk is given up.
            throw std::logic_error("unknown operation in a recorded row walk");
        }
    }
}

void BucketWriteQueue::OpenWriter(std::int64_t bucket) {
    Op(kOpenWriter);
    Bytes(&bucket, sizeof bucket);
}

void BucketWriteQueue::CloseWriter() {
    Op(kCloseWriter);
}

void BucketWriteQueue::BeginFile() {
    Op(kBeginFile);
}

void BucketWriteQueue::EndFile() {
    Op(kEndFile);
}

void BucketWriteQueue::BeginFeature(std::int64_t id) {
    Op(kBeginFeature);
    Bytes(&id, sizeof id);
}

void BucketWriteQueue::EndFeature() {
    Op(kEndFeature);
    // Chunks are cut between rows, never by size alone: a row with a 1 MB blob makes a chunk of
    // more than 1 MB.
    if (m_recording->text.size() >= kChunkBytes)
        Hand();
}

void BucketWriteQueue::BeginValues() {
    Op(kBeginValues);
}

void BucketWriteQueue::EndValues() {
    Op(kEndValues);
}

void BucketWriteQueue::WriteBlob(const char*, const unsigned char* data, int length) {
    // The writer writes no bytes for a null or negative-length blob, as for an empty one.
    const std::int32_t kept = data && length > 0 ? length : 0;
    Op(kBlob);
    Bytes(&kept, sizeof kept);
    Bytes(data, static_cast<std::size_t>(kept));
}

void BucketWriteQueue::WriteBool(const char*, bool value) {
    // Stored as one char, because Play reads a char back and the size of bool is up to the
    // platform.
    const char byte = value ? 1 : 0;
    Op(kBool);
    Bytes(&byte, 1);
}

void BucketWriteQueue::WriteDateTime(const char*, const FdoDateTime& value) {
    static_assert(std::is_trivially_copyable<FdoDateTime>::value,
                  "date-times are recorded as their bytes");
    Op(kDateTime);
    Bytes(&value, sizeof value);
}

void BucketWriteQueue::WriteDouble(const char*, double value) {
    Op(kDouble);
    Bytes(&value, sizeof value);
}

void BucketWriteQueue::WriteInt64(const char*, std::int64_t value) {
    Op(kInt64);
    Bytes(&value, sizeof value);
}

// The text is copied here, so the caller may reuse its buffer as soon as the call returns, before
// the writing thread gets to it.
void BucketWriteQueue::WriteString(const char*, const char* text) {
    // A null text is written as an empty one.
    const auto length = static_cast<std::uint32_t>(text ? std::strlen(text) : 0);
    Op(kString);
    Bytes(&length, sizeof length);
    Bytes(text, length);
    Bytes("", 1); // its terminator
}

void BucketWriteQueue::WriteGeometry(const char*, const unsigned char* fgf, int length) {
    // Null or negative-length bytes are no geometry of any kind and go as an empty blob, as
    // they would from the writer itself.
    const std::int32_t kept = fgf && length > 0 ? length : 0;
    // Laid out like a blob; the tag of its own is what lets Play choose WriteGeometry.
    Op(kGeometry);
    Bytes(&kept, sizeof kept);
    Bytes(fgf, static_cast<std::size_t>(kept));
}

void BucketWriteQueue::WriteNull(const char*) {
    Op(kNull);
}

} // namespace orv
