#pragma once

#include "svframework/SvFrameworkExport.h"

#include <atomic>
#include <deque>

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
// that keeps a copy of every event it receives. Events are stored at once, under one
// process-wide mutex, on whatever thread logs; the rows are announced to the views later, on the
// thread the model lives on (the GUI thread), so that the row count a view sees only changes
// inside the notices it receives. Rows accumulate until `clear`.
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

    std::deque<log4cplus::spi::InternalLoggingEvent> m_events; // under the process-wide mutex
    int m_announced = 0;                                       // under it too
    bool m_announceQueued = false;                             // under it too
};

} // namespace orv
