#pragma once

#include "svframework/SvFrameworkExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

namespace orv {

// The log lines of every thread as rows of a table: an appender (attach it to the root logger)
// that keeps what the table shows of every event it receives (level, file, line, message). Events
// are stored at once, under one process-wide mutex, on whatever thread logs; the rows are announced
// to the views later, on the thread the model lives on (the GUI thread), so that the row count a
// view sees only changes inside the notices it receives. Rows accumulate until `clear`.
class SVFRAMEWORK_EXPORT LogModel : public QAbstractTableModel, public log4cplus::Appender {
    Q_OBJECT
public:
    LogModel();
    ~LogModel() override;

    // The rows announced so far.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Removes every stored event, announced or not; the next event is row 0 again. From
    // another thread the removal is queued to the model's thread.
    void clear();

    void close() override;

    static QString LevelToString(int level);
    static QIcon LevelToIcon(int level);
    // (name, icon) of ERROR, WARN, INFO and DEBUG, in this order, for each level the program
    // logger is enabled for now.
    static void GetLevelTextAndIcons(QList<QPair<QString, QIcon>>& out);

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;

private slots:
    void announcePending();

private:
    void clearHere();

    // What the table shows of an event. Rows and message characters are written one after another
    // into large blocks and the source files, few and long, are kept once each: a row owns no heap
    // of its own, so storing a line allocates nothing but now and then a block.
    struct Row {
        const char* text = nullptr;
        int level = 0;
        int line = 0;
        std::uint32_t file = 0; // index into m_fileNames
        std::uint32_t size = 0;
    };

    // The blocks come from LargeTableMemory: 2 MiB, offered to the kernel for huge pages. A
    // million lines fill tens of megabytes of fresh memory while every logging thread waits for
    // the lock, and touching fresh memory page by page costs more than storing the lines.
    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
    static constexpr std::size_t kRowsPerBlock = kBlockBytes / sizeof(Row);

    struct BlockDeleter {
        std::size_t bytes = 0;
        void operator()(char* block) const;
    };
    using Block = std::unique_ptr<char, BlockDeleter>;
    static Block NewBlock(std::size_t bytes);

    const char* storeText(const char* text, std::size_t size);
    void storeRow(const Row& row);
    const Row& rowAt(std::size_t index) const;

    std::vector<Block> m_rowBlocks; // under the process-wide mutex, like all below
    std::size_t m_rows = 0;
    std::vector<Block> m_textBlocks;
    char* m_textFree = nullptr;
    std::size_t m_textLeft = 0;
    std::unordered_map<log4cplus::tstring, std::uint32_t> m_files;
    std::vector<const log4cplus::tstring*> m_fileNames;
    const log4cplus::tstring* m_lastFile = nullptr;
    std::uint32_t m_lastFileIndex = 0;
    int m_announced = 0;           // under it too
    bool m_announceQueued = false; // under it too
};

} // namespace orv
