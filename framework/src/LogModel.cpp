/*
 * Collects log events from any thread and shows them as a table on the model's own thread. append
 * stores a row and its text in large blocks under a shared lock and posts one notice;
 * announcePending later tells the views about the rows stored since. The model therefore has two
 * counts: the rows stored, and the rows announced, which are all that rowCount and data admit to.
 * The lock is not recursive, so it must not be held while views are notified, as they call back
 * into rowCount and data.
 */
#include "svframework/LogModel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <QMetaObject>
#include <QThread>

#include <log4cplus/loglevel.h>

#include "svcore/runtime/Log.h"
#include "svframework/OrvApplication.h"
#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

namespace orv {

namespace {

// One lock for every log model: the events, the announced count and the queued-notice mark.
std::mutex& EventsMutex() {
    static std::mutex mutex;
    return mutex;
}

// The texts are only marked here; headerData translates them at each call. The context has to
// match the class name, or tr would not find them.
const char* const kHeaders[] = {
    QT_TRANSLATE_NOOP("orv::LogModel", "#"), QT_TRANSLATE_NOOP("orv::LogModel", "Level"),
    QT_TRANSLATE_NOOP("orv::LogModel", "File"), QT_TRANSLATE_NOOP("orv::LogModel", "Line"),
    QT_TRANSLATE_NOOP("orv::LogModel", "Message")};
constexpr int kColumns = 5;

// A longer message gets a block of its own, so that the current block is not left half-used.
constexpr std::size_t kOwnBlock = std::size_t(64) << 10;

QString FromTString(const log4cplus::tstring& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

LogModel::LogModel() : QAbstractTableModel(nullptr) {}

LogModel::~LogModel() {
    destructorImpl();
}

int LogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    std::lock_guard<std::mutex> lock(EventsMutex());
    return m_announced;
}

int LogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    // Only the copy is made under the lock: the icon's folder comes from the application, which
    // may log, and a line logged while the lock is held would wait for it forever.
    int level = 0;
    int line = 0;
    log4cplus::tstring text;
    {
        std::lock_guard<std::mutex> lock(EventsMutex());
        // The bound is the announced count, not the stored one, so a view cannot read a row that
        // it has not been told about.
        if (row < 0 || row >= m_announced)
            return QVariant();
        const Row& stored = rowAt(static_cast<std::size_t>(row));
        level = stored.level;
        line = stored.line;
        if (role == Qt::DisplayRole && column == 2)
            text = *m_fileNames[stored.file];
        else if (role == Qt::DisplayRole && column == 4)
            text.assign(stored.text, stored.size);
    }
    if (role == Qt::DecorationRole)
        return column == 1 ? QVariant(LevelToIcon(level)) : QVariant();
    switch (column) {
    // Row and line go out as numbers, not text, so that a sorting proxy puts 10 after 9.
    case 0:
        return row;
    case 1:
        return LevelToString(level);
    case 2:
    case 4:
        return FromTString(text);
    case 3:
        return line;
    default:
        return QVariant();
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return QVariant();
    return tr(kHeaders[section]);
}

void LogModel::append(const log4cplus::spi::InternalLoggingEvent& event) {
    const log4cplus::tstring& message = event.getMessage();
    const log4cplus::tstring& file = event.getFile();
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(EventsMutex());
        // Lines come in runs from one file: the last one is usually the one.
        if (!m_lastFile || *m_lastFile != file) {
            // A new file gets the current size of the name list as its index, so the third file
            // gets 2. The list points at the keys held in m_files, which therefore must not move
            // or be erased while rows refer to them.
            const auto known =
                m_files.emplace(file, static_cast<std::uint32_t>(m_fileNames.size()));
            if (known.second)
                m_fileNames.push_back(&known.first->first);
            m_lastFile = &known.first->first;
            m_lastFileIndex = known.first->second;
        }
        Row row;
        row.level = event.getLogLevel();
        row.line = event.getLine();
        row.file = m_lastFileIndex;
        // A row holds up to 4 GiB of text; a longer line is cut there rather than wrapping.
        row.size = static_cast<std::uint32_t>(
            std::min<std::size_t>(message.size(), std::numeric_limits<std::uint32_t>::max()));
        row.text = storeText(message.data(), row.size);
        storeRow(row);
        // Only the caller that finds the mark clear posts a notice; the others rely on the one
        // already waiting.
        queue = !m_announceQueued;
        m_announceQueued = true;
    }
    // One notice covers every event stored before it runs, so a burst of lines costs one
    // posted call, not one per line.
    if (queue)
        QMetaObject::invokeMethod(this, "announcePending", Qt::QueuedConnection);
}

// The size travels with the block because Deallocate needs it, and it differs for texts with a
// block of their own.
void LogModel::BlockDeleter::operator()(char* block) const {
    LargeTableMemory::Deallocate(block, bytes);
}

LogModel::Block LogModel::NewBlock(std::size_t bytes) {
    return Block(static_cast<char*>(LargeTableMemory::Allocate(bytes)), BlockDeleter{bytes});
}

// The row number gives both the block and the slot: if a block held 4 rows, row 9 would go to slot
// 1 of block 2. Stored rows never move. Blocks are freed without running row destructors, so Row
// must not own anything.
void LogModel::storeRow(const Row& row) {
    const std::size_t slot = m_rows % kRowsPerBlock;
    if (slot == 0 && m_rows / kRowsPerBlock == m_rowBlocks.size())
        m_rowBlocks.push_back(NewBlock(kBlockBytes));
    new (m_rowBlocks[m_rows / kRowsPerBlock].get() + slot * sizeof(Row)) Row(row);
    ++m_rows;
}

const LogModel::Row& LogModel::rowAt(std::size_t index) const {
    return *reinterpret_cast<const Row*>(m_rowBlocks[index / kRowsPerBlock].get() +
                                         index % kRowsPerBlock * sizeof(Row));
}

// Copies the text without a terminating zero, so it can only be read together with its size. The
// pointer holds until the model is cleared.
const char* LogModel::storeText(const char* text, std::size_t size) {
    if (size == 0)
        return "";
    if (size > m_textLeft) {
        // A text of 70000 bytes that does not fit the current block gets its own, and the space
        // left in the current one stays in use. A shorter text starts a new shared block, which
        // gives up less than 64 KiB. kBlockBytes must not be smaller than kOwnBlock, or such a
        // text could overrun the new block.
        const bool own = size > kOwnBlock;
        m_textBlocks.push_back(NewBlock(own ? size : kBlockBytes));
        char* start = m_textBlocks.back().get();
        if (own) {
            std::memcpy(start, text, size);
            return start;
        }
        m_textFree = start;
        m_textLeft = kBlockBytes;
    }
    char* stored = m_textFree;
    std::memcpy(stored, text, size);
    m_textFree += size;
    m_textLeft -= size;
    return stored;
}

void LogModel::announcePending() {
    int first = 0;
    int last = -1;
    {
        std::lock_guard<std::mutex> lock(EventsMutex());
        // The mark is cleared under the same lock that reads the row count: a line stored later
        // finds it clear and posts a new notice, so no line is left unannounced.
        m_announceQueued = false;
        first = m_announced;
        // With 3 rows announced and 5 stored, the range is 3 to 4 and the announced count becomes
        // 5. After a clear there may be nothing left to announce, and the range is empty.
        last = static_cast<int>(m_rows) - 1;
    }
    if (last < first)
        return;
    // Only this thread moves the announced count, so the range read above still holds.
    beginInsertRows(QModelIndex(), first, last);
    {
        std::lock_guard<std::mutex> lock(EventsMutex());
        // The count has to change between beginInsertRows and endInsertRows, as Qt requires. Lines
        // that arrived meanwhile wait for their own notice.
        m_announced = last + 1;
    }
    endInsertRows();
}

void LogModel::clear() {
    // Rows may only be removed on the model's thread. From another thread the call returns at
    // once, and lines logged before the queued call runs are cleared as well.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { clearHere(); }, Qt::QueuedConnection);
        return;
    }
    clearHere();
}

void LogModel::clearHere() {
    int announced = 0;
    {
        std::lock_guard<std::mutex> lock(EventsMutex());
        announced = m_announced;
    }
    // With nothing announced the range would be 0 to -1, which Qt does not accept, so the views
    // are not notified.
    if (announced > 0)
        beginRemoveRows(QModelIndex(), 0, announced - 1);
    {
        std::lock_guard<std::mutex> lock(EventsMutex());
        // Rows not yet announced go too. The table of file names stays, so the cached last file
        // and its index remain valid for later lines.
        m_rowBlocks.clear();
        m_rows = 0;
        m_textBlocks.clear();
        m_textFree = nullptr;
        m_textLeft = 0;
        m_announced = 0;
    }
    if (announced > 0)
        endRemoveRows();
}

void LogModel::close() {}

QString LogModel::LevelToString(int level) {
    return FromTString(log4cplus::getLogLevelManager().toString(level));
}

QIcon LogModel::LevelToIcon(int level) {
    const char* file = nullptr;
    // The tests run from the highest level down, so a fatal event gets the error icon, and a level
    // below debug gets none.
    if (level >= log4cplus::ERROR_LOG_LEVEL)
        file = "activity_error_16x16.png";
    else if (level >= log4cplus::WARN_LOG_LEVEL)
        file = "warning_16.png";
    else if (level >= log4cplus::INFO_LOG_LEVEL)
        file = "generic_information_16x16.png";
    else if (level >= log4cplus::DEBUG_LOG_LEVEL)
        file = "lights_32.png";
    if (!file)
        return QIcon();
    OrvApplication* app = OrvApplication::Instance();
    const QString folder = app ? app->GetResourceDataPath() : QString();
    return QIcon(folder + QStringLiteral("/Visual_Assets/Icons/Common/") + QLatin1String(file));
}

void LogModel::GetLevelTextAndIcons(QList<QPair<QString, QIcon>>& out) {
    const log4cplus::Logger& logger = Log::getORVLogger();
    for (int level : {log4cplus::ERROR_LOG_LEVEL, log4cplus::WARN_LOG_LEVEL,
                      log4cplus::INFO_LOG_LEVEL, log4cplus::DEBUG_LOG_LEVEL}) {
        // Only levels that the logger lets through at the time of the call are listed; they are
        // added to what the list already holds.
        if (logger.isEnabledFor(level))
            out.append(qMakePair(LevelToString(level), LevelToIcon(level)));
    }
}

} // namespace orv
