// The log model and its window: rows as events arrive, the newest on top, clearing, the level
// filter, and events from many threads announced consistently on the GUI thread.

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/Log.h"
#include "svframework/LogModel.h"
#include "svframework/LogView.h"
#include "svtest/Threads.h"

namespace log_model_test {

using log4cplus::Logger;

// A logger of its own that reaches only the given model (not the root's other appenders).
struct ModelLogger {
    explicit ModelLogger(const char* name, orv::LogModel* model)
        : logger(Logger::getInstance(name)), appender(model) {
        // Without this, events would also climb to the root logger's appenders.
        logger.setAdditivity(false);
        logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
        logger.addAppender(appender);
    }
    // Named loggers live on in log4cplus after this struct is gone. Removing the appender drops
    // the logger's reference, so the model can be freed with the member below.
    ~ModelLogger() { logger.removeAllAppenders(); }
    void log(int level, const std::string& message, int line = 1,
             const char* file = "LogModelTest.cpp") {
        // `forcedLog` skips the logger's level check, so an unusual level such as 5000 reaches the
        // model as well.
        logger.forcedLog(level, message, file, line);
    }
    Logger logger;
    // Counted pointer that takes over the raw model given to the constructor. The tests therefore
    // create the model with `new` and never delete it, and must not use it once this struct is
    // gone.
    log4cplus::SharedAppenderPtr appender;
};

QString Cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// Runs the events queued for the calling thread. The model tells of new rows through such an
// event, so a test has to call this on the GUI thread before it counts rows.
void Announce() {
    QCoreApplication::processEvents();
}

TEST(LogModel, FreshModelHasFiveNamedColumnsAndNoRows) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::LogModel* model = new orv::LogModel;
        ModelLogger owner("LogModelTest.fresh", model); // owns the model
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_EQ(model->columnCount(), 5);
        const char* headers[] = {"#", "Level", "File", "Line", "Message"};
        for (int section = 0; section < 5; ++section) {
            EXPECT_EQ(model->headerData(section, Qt::Horizontal).toString(), headers[section]);
            // The vertical header answers with the same names for the same sections.
            EXPECT_EQ(model->headerData(section, Qt::Vertical).toString(), headers[section]);
        }
        // A section past the last column and a role other than display both give an invalid value,
        // not an empty text.
        EXPECT_FALSE(model->headerData(5, Qt::Horizontal).isValid());
        EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    });
}

TEST(LogModel, EventsBecomeRowsInArrivalOrderNewestOnTopUntilCleared) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::LogModel* model = new orv::LogModel;
        ModelLogger source("LogModelTest.rows", model);
        source.log(log4cplus::ERROR_LOG_LEVEL, "first", 11);
        source.log(log4cplus::WARN_LOG_LEVEL, "second", 22, "Other.cpp");
        source.log(log4cplus::INFO_LOG_LEVEL, "third", 33);
        // Stored, not yet announced: the GUI thread has not run the notice.
        EXPECT_EQ(model->rowCount(), 0);
        Announce();
        ASSERT_EQ(model->rowCount(), 3);
        const char* levels[] = {"ERROR", "WARN", "INFO"};
        const char* messages[] = {"first", "second", "third"};
        for (int row = 0; row < 3; ++row) {
            // Column 0 holds the arrival number, counted from zero, and the model itself keeps the
            // oldest event first.
            EXPECT_EQ(model->data(model->index(row, 0)).toInt(), row);
            EXPECT_EQ(Cell(*model, row, 1), levels[row]);
            EXPECT_EQ(Cell(*model, row, 2), row == 1 ? "Other.cpp" : "LogModelTest.cpp");
            EXPECT_EQ(model->data(model->index(row, 3)).toInt(), 11 * (row + 1));
            EXPECT_EQ(Cell(*model, row, 4), messages[row]);
            EXPECT_FALSE(model->data(model->index(row, 4), Qt::ToolTipRole).isValid());
            EXPECT_FALSE(model->data(model->index(row, 0), Qt::DecorationRole).isValid());
        }

        // The level is set before the view is built, because the view offers levels by this
        // logger's level; a higher one could hide INFO from the rows checked next.
        orv::Log::getORVLogger().setLogLevel(log4cplus::TRACE_LOG_LEVEL);
        orv::LogView view(model);
        ASSERT_EQ(view.model()->rowCount(), 3);
        // The view's model turns the order round: source row 2, "third", is its row 0.
        EXPECT_EQ(Cell(*view.model(), 0, 4), "third");
        EXPECT_EQ(Cell(*view.model(), 2, 4), "first");

        const QList<QAction*> actions = view.actions();
        ASSERT_GE(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), "Clear Log");
        EXPECT_TRUE(actions[1]->isSeparator());
        actions[0]->trigger();
        // Clearing takes effect at once, with no pass through the event queue, and empties the
        // view along with the model.
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_EQ(view.model()->rowCount(), 0);
        source.log(log4cplus::ERROR_LOG_LEVEL, "after clearing");
        Announce();
        ASSERT_EQ(model->rowCount(), 1);
        // Numbering starts again from 0 after a clear.
        EXPECT_EQ(model->data(model->index(0, 0)).toInt(), 0);
        EXPECT_EQ(Cell(*model, 0, 4), "after clearing");
        EXPECT_EQ(Cell(*view.model(), 0, 4), "after clearing");
    });
}

TEST(LogModel, MessagesOfEveryLengthComeBackWhole) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::LogModel* model = new orv::LogModel;
        ModelLogger source("LogModelTest.lengths", model);
        // Empty, short, UTF-8, a line longer than any storage block, and enough lines of a few
        // kilobytes to fill several blocks, from two alternating files.
        std::vector<std::string> messages = {"", "x", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
                                             std::string(3 << 20, 'L')};
        for (int i = 0; i < 300; ++i)
            messages.push_back(std::to_string(i) +
                               std::string(std::size_t(i) * 37 % 5000, 'a' + i % 26));
        // The file name changes with each row, so a name kept from the row before would show up.
        const auto fileOf = [](std::size_t row) { return row % 2 ? "Odd.cpp" : "Even.cpp"; };
        // Logs the whole list, then reads each row back. It runs twice, and the `ASSERT_EQ` inside
        // leaves only this lambda, not the test.
        const auto store = [&] {
            for (std::size_t row = 0; row < messages.size(); ++row)
                source.log(log4cplus::WARN_LOG_LEVEL, messages[row], int(row) + 1, fileOf(row));
            Announce();
            ASSERT_EQ(model->rowCount(), int(messages.size()));
            for (std::size_t row = 0; row < messages.size(); ++row) {
                EXPECT_EQ(Cell(*model, int(row), 4), QString::fromStdString(messages[row])) << row;
                EXPECT_EQ(Cell(*model, int(row), 2), fileOf(row));
                EXPECT_EQ(model->data(model->index(int(row), 3)).toInt(), int(row) + 1);
                EXPECT_EQ(Cell(*model, int(row), 1), "WARN");
            }
        };
        store();
        model->clear();
        EXPECT_EQ(model->rowCount(), 0);
        // After a clear the storage starts again and the old lines do not come back.
        std::reverse(messages.begin(), messages.end());
        // In reverse order the 3 MB line comes fourth from the end instead of fourth from the
        // start, so the storage fills differently and a leftover old line would not match its row.
        store();
    });
}

TEST(LogModel, ViewOffersTheProgramLoggersLevelsAndHidesTheRest) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::LogModel* model = new orv::LogModel;
        ModelLogger source("LogModelTest.levels", model);
        // Has to come before the view is built: INFO makes it offer ERROR, WARN and INFO, but not
        // DEBUG.
        orv::Log::getORVLogger().setLogLevel(log4cplus::INFO_LOG_LEVEL);
        orv::LogView view(model);
        QStringList offered;
        for (QAction* action : view.levelActions()) {
            offered << action->text();
            EXPECT_TRUE(action->isCheckable());
            EXPECT_TRUE(action->isChecked());
        }
        EXPECT_EQ(offered, QStringList({"ERROR", "WARN", "INFO"}));

        source.log(log4cplus::DEBUG_LOG_LEVEL, "debug from another logger");
        source.log(log4cplus::INFO_LOG_LEVEL, "info");
        source.log(5000, "below every level");
        source.log(log4cplus::ERROR_LOG_LEVEL, "error");
        Announce();
        // The model keeps all four events. Hiding is the view's work, so the DEBUG event and the
        // one at 5000 are missing there alone.
        ASSERT_EQ(model->rowCount(), 4);
        auto shown = [&] {
            QStringList texts;
            for (int row = 0; row < view.model()->rowCount(); ++row)
                texts << Cell(*view.model(), row, 4);
            return texts;
        };
        // Newest first, so the error logged last comes before the info.
        EXPECT_EQ(shown(), QStringList({"error", "info"}));

        view.levelActions()[0]->trigger(); // ERROR off
        EXPECT_EQ(shown(), QStringList({"info"}));
        view.levelActions()[2]->trigger(); // INFO off: nothing checked
        view.levelActions()[1]->trigger(); // WARN off
        // With no level checked the view is empty; it does not fall back to showing everything.
        EXPECT_EQ(shown(), QStringList());
        view.levelActions()[0]->trigger(); // ERROR on again
        // The row comes back without being logged again, since the filter never removed it from
        // the model.
        EXPECT_EQ(shown(), QStringList({"error"}));
    });
}

TEST(LogModel, LevelIconsFollowTheLevelBands) {
    fwtest::RunIsolated([] {
        fwtest::App();
        // 5000 and 9999 both lie below DEBUG, which begins at 10000, so neither has an icon, and
        // the text for 5000 is UNKNOWN.
        EXPECT_TRUE(orv::LogModel::LevelToIcon(5000).isNull());
        EXPECT_TRUE(orv::LogModel::LevelToIcon(9999).isNull());
        EXPECT_EQ(orv::LogModel::LevelToString(40000), "ERROR");
        EXPECT_EQ(orv::LogModel::LevelToString(10000), "DEBUG");
        EXPECT_EQ(orv::LogModel::LevelToString(5000), "UNKNOWN");
    });
}

TEST(LogModel, EventsFromManyThreadsAreStoredOnceAndAnnouncedConsistently) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::LogModel* model = new orv::LogModel;
        ModelLogger source("LogModelTest.threads", model);
        // Every notice must start where the last one ended and leave the count at its end.
        int announced = 0;
        bool consistent = true;
        // Before the insertion the model must still report the old count. The plain variables need
        // no lock, because the notices are sent from `Announce` on this thread.
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted,
                         [&](const QModelIndex&, int first, int) {
                             consistent =
                                 consistent && first == announced && model->rowCount() == announced;
                         });
        QObject::connect(
            model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
                // `last` is inclusive: after a notice for rows 0 to 99 the count must be 100, and
                // the next notice must begin at 100.
                consistent = consistent && first == announced && model->rowCount() == last + 1;
                announced = last + 1;
            });
        constexpr int kThreads = 8;
        constexpr int kEach = 10000;
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    source.log(log4cplus::INFO_LOG_LEVEL,
                               std::to_string(t) + ":" + std::to_string(i));
                // Counted down after the thread's last event, so at zero the logging is finished.
                --running;
            });
        // The GUI thread reads while the others write.
        while (running > 0) {
            Announce();
            // The count grows only inside `Announce`, so the last row stays valid for the read
            // below while other threads keep logging.
            const int rows = model->rowCount();
            if (rows > 0) {
                EXPECT_FALSE(Cell(*model, rows - 1, 4).isEmpty());
            }
        }
        for (std::thread& thread : threads)
            thread.join();
        // Events may have arrived after the loop's last pass; this announces the rest before
        // counting 8 * 10000 rows.
        Announce();
        ASSERT_EQ(model->rowCount(), kThreads * kEach);
        EXPECT_TRUE(consistent);
        EXPECT_EQ(announced, kThreads * kEach);
        // Each thread's lines arrive once each, in the order it logged them.
        std::vector<int> next(kThreads, 0);
        bool ordered = true;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = Cell(*model, row, 4);
            const int colon = text.indexOf(':');
            const int t = text.left(colon).toInt();
            // For "3:42" the thread is 3 and 42 must equal next[3], which then becomes 43. A lost,
            // repeated or swapped line breaks the match. After a first mismatch the counters stop,
            // so the counts below fail too.
            ordered = ordered && text.mid(colon + 1).toInt() == next[t]++;
        }
        EXPECT_TRUE(ordered);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(next[t], kEach);
    });
}

} // namespace log_model_test
