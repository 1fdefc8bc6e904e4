#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "svvisual/SvVisualExport.h"

namespace orv {

// The only road between the render thread and a background thread: registered pipes, each moved
// one step along by either thread's sync. Between two syncs each thread works on its own end of
// every pipe without a lock. The syncs and the writes into a pipe must be serialised by one
// common lock; the messenger does not take its own mutex itself, users without a common lock of
// their own may use lock()/unlock().
class SVVISUAL_EXPORT ThreadMessenger {
public:
    enum Direction : int32_t {
        RenderToBackground = 0,
        BackgroundToRender = 1,
    };

    class SVVISUAL_EXPORT DataPipe {
    public:
        explicit DataPipe(Direction direction) : m_direction(direction) {}
        virtual ~DataPipe();
        DataPipe(const DataPipe&) = delete;
        DataPipe& operator=(const DataPipe&) = delete;

        Direction direction() const { return m_direction; }
        // Called on the writing thread during its sync.
        virtual void writerSync() = 0;
        // Called on the reading thread during its sync.
        virtual void readerSync() = 0;

    private:
        const Direction m_direction;
    };

    // Hands over only the newest value: a value not yet picked up is replaced by a newer one.
    template <class T> class LatestStatePipe : public DataPipe {
    public:
        explicit LatestStatePipe(Direction direction) : DataPipe(direction) {}

        // Writing thread. A second write before the next writer sync replaces the first.
        bool write(const T& value) {
            writerValue = value;
            writerHasValue = true;
            writerDirty = true;
            return true;
        }

        void writerSync() override {
            transferHasValue = writerHasValue;
            if (writerDirty) {
                transferValue = writerValue;
                transferNew = true;
                writerDirty = false;
            }
        }

        void readerSync() override {
            readerHasValue = transferHasValue;
            if (transferNew) {
                readerValue = transferValue;
                readerNew = true;
                transferNew = false;
            }
        }

        // Reading thread: the reader's slot, whether or not it was consumed before.
        bool read(T& out) const {
            if (readerHasValue)
                out = readerValue;
            return readerHasValue;
        }

        // Reading thread, after its own sync: takes a value that arrived since the last call.
        bool consume(T& out) {
            if (!readerNew)
                return false;
            read(out);
            readerNew = false;
            return true;
        }

        bool writerHasValue = false;
        bool transferHasValue = false;
        bool readerHasValue = false;
        bool writerDirty = false;
        bool transferNew = false;
        bool readerNew = false;
        T writerValue{};
        T transferValue{};
        T readerValue{};
    };

    ThreadMessenger();
    ~ThreadMessenger();
    ThreadMessenger(const ThreadMessenger&) = delete;
    ThreadMessenger& operator=(const ThreadMessenger&) = delete;

    // No duplicate check: a pipe registered twice is synced twice.
    void registerPipe(const std::shared_ptr<DataPipe>& pipe);
    // Removes the first entry of that very pipe; warns when there is none.
    void unregisterPipe(const std::shared_ptr<DataPipe>& pipe);

    // Render thread only.
    void syncRenderThread();
    // Background thread only.
    void syncBackgroundThread();

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    std::size_t pipeCount() const { return m_pipes.size(); }

private:
    std::vector<std::shared_ptr<DataPipe>> m_pipes;
    std::mutex m_mutex;
};

} // namespace orv
