#pragma once

#include "svframework/SvFrameworkExport.h"

#include <atomic>
#include <deque>
#include <string>
#include <unordered_set>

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

    // What the table shows of an event; the source files, few and long, are kept once each.
    struct Row {
        int level = 0;
        int line = 0;
        const log4cplus::tstring* file = nullptr;
        log4cplus::tstring message;
    };

    std::deque<Row> m_events; // under the process-wide mutex
    std::unordered_set<log4cplus::tstring> m_files;
    const log4cplus::tstring* m_lastFile = nullptr;
    int m_announced = 0;           // under it too
    bool m_announceQueued = false; // under it too
};

} // namespace orv
