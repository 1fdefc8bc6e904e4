// The drag-and-drop chain of a widget: real drag events sent to a widget that forwards them,
// which handler takes a drag and receives the rest of it, the disabled chain, and the list
// operations with what becomes of a drag whose handler leaves the chain.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/ADragDropEventHandler.h"
#include "svframework/DragDropEventHandlers.h"

namespace drag_drop_event_handlers_test {

using orv::DragDropEventHandlers;

// What the handlers of one test saw, in order: "<handler>:<event>".
using Journal = std::vector<std::string>;

// Handler whose answer to an enter is fixed by the test. Every event goes through record(), which
// appends to a journal held by reference, so several recorders given the same journal leave one
// sequence showing the order across handlers. The journal must outlive every event sent to the
// recorder.
class Recorder : public orv::ADragDropEventHandler {
public:
    Recorder(std::string name, bool takes, Journal& journal)
        : m_name(std::move(name)), m_takes(takes), m_journal(journal) {}

    // The event itself is left untouched and the answer is the return value alone. Since
    // DropTarget does nothing but forward to its chain, an accepted enter shows that the chain
    // turned this answer into the event's acceptance.
    bool dragEnterEvent(QWidget* widget, QDragEnterEvent*) override {
        record("enter", widget);
        return m_takes;
    }
    void dragMoveEvent(QWidget* widget, QDragMoveEvent* event) override {
        record("move", widget);
        // Accepting here is what lets Drag::move() return true. A move that reaches no recorder
        // stays unaccepted, so the return value tells the two outcomes apart without looking at
        // the journal.
        event->acceptProposedAction();
    }
    void dropEvent(QWidget* widget, QDropEvent* event) override {
        // The dropped text becomes part of the entry, for example "B:drop roads.shp", which proves
        // that the mime data of the event arrived and not just some drop.
        record("drop " + event->mimeData()->text().toStdString(), widget);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QWidget* widget, QDragLeaveEvent*) override { record("leave", widget); }

    // Changes the answer to later enters. A drag that was already taken is unaffected, because the
    // recorder's other events do not look at m_takes.
    void setTakes(bool takes) { m_takes = takes; }
    // The widget passed with the latest event. It lets a test check that the chain hands on the
    // parent widget it was constructed with.
    QWidget* lastWidget = nullptr;

private:
    void record(const std::string& what, QWidget* widget) {
        lastWidget = widget;
        m_journal.push_back(m_name + ":" + what);
    }

    std::string m_name;
    bool m_takes;
    Journal& m_journal;
};

// A widget that serves its drags through a chain, as the main window and the views do.
class DropTarget : public QWidget {
public:
    // The chain keeps this widget as its parent and passes it to the handlers. As a member it is
    // destroyed before the QWidget part of the object, so the pointer stays valid for the chain's
    // lifetime.
    DropTarget() : chain(this) {
        // Without this flag the application's dispatch passes over the widget when an enter
        // arrives, and no handler would be asked at all.
        setAcceptDrops(true);
        resize(100, 100);
    }
    DragDropEventHandlers chain;

protected:
    // The four overrides forward without calling the base class and without accepting anything
    // themselves, so the state of an event after dispatch is the work of the chain and its
    // handlers.
    void dragEnterEvent(QDragEnterEvent* event) override { chain.dragEnterEvent(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { chain.dragMoveEvent(event); }
    void dropEvent(QDropEvent* event) override { chain.dropEvent(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { chain.dragLeaveEvent(event); }
};

// One drag as the platform delivers it: through the application's event dispatch, which
// routes the moves, the drop and the leave to the widget that accepted the enter.
struct Drag {
    explicit Drag(QWidget& target, const QString& text = QStringLiteral("roads.shp"))
        : target(target) {
        // The events take a pointer to the mime data and do not own it. Keeping it as a member of
        // Drag makes it valid for every event of the drag.
        mime.setText(text);
    }

    bool enter() {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // sendEvent delivers synchronously, so the acceptance can be read from the event on the
        // stack as soon as the call returns.
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
    bool move() {
        QDragMoveEvent event(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
    bool drop() {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
    void leave() {
        // A leave carries neither position nor data and there is nothing to accept, so this step
        // returns no result. Tests look at the journal instead.
        QDragLeaveEvent event;
        QApplication::sendEvent(&target, &event);
    }

    QWidget& target;
    QMimeData mime;
};

// With A declining and B and C both willing, the enter stops at B: A is asked once, C is not asked
// although it would take the drag, and the move and drop go straight to B without asking A again.
TEST(DragDropEventHandlers, FirstHandlerThatTakesTheEnterGetsTheRestOfTheDrag) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Journal journal;
        DropTarget widget;
        auto declines = std::make_shared<Recorder>("A", false, journal);
        auto first = std::make_shared<Recorder>("B", true, journal);
        auto second = std::make_shared<Recorder>("C", true, journal);
        widget.chain.append(declines);
        widget.chain.append(first);
        widget.chain.append(second);

        Drag drag(widget, QStringLiteral("roads.shp"));
        EXPECT_TRUE(drag.enter());
        EXPECT_TRUE(drag.move());
        EXPECT_TRUE(drag.drop());
        EXPECT_EQ(journal, (Journal{"A:enter", "B:enter", "B:move", "B:drop roads.shp"}));
        EXPECT_EQ(first->lastWidget, &widget);
        // The declining handler was asked with the same widget, so the parent is passed during the
        // search for a taker and not just to the one that wins.
        EXPECT_EQ(declines->lastWidget, &widget);

        journal.clear();
        // A drag ends either by a drop or by a leave, so a second drag covers the other ending. It
        // also shows that the search starts again from the front, since A is asked once more.
        Drag away(widget);
        EXPECT_TRUE(away.enter());
        away.leave();
        EXPECT_EQ(journal, (Journal{"A:enter", "B:enter", "B:leave"}));
    });
}

TEST(DragDropEventHandlers, AHandlerThatDeclinesReceivesNothingMoreAndTheDragIsRefused) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Journal journal;
        DropTarget widget;
        auto only = std::make_shared<Recorder>("A", false, journal);
        widget.chain.append(only);

        Drag drag(widget);
        EXPECT_FALSE(drag.enter());
        // The chain is asked directly too: the refused drag has no handler.
        QMimeData mime;
        // Sent through the application, these events would not reach the widget, because no widget
        // accepted the enter. Calling the chain directly shows that it has no handler of its own
        // for the refused drag, rather than relying on Qt to hold the events back.
        QDragMoveEvent move(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        widget.chain.dragMoveEvent(&move);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        widget.chain.dropEvent(&drop);
        QDragLeaveEvent leave;
        widget.chain.dragLeaveEvent(&leave);
        EXPECT_EQ(journal, (Journal{"A:enter"}));
        EXPECT_FALSE(move.isAccepted());
        EXPECT_FALSE(drop.isAccepted());

        // An empty chain refuses as well.
        DropTarget empty;
        Drag none(empty);
        EXPECT_FALSE(none.enter());
    });
}

TEST(DragDropEventHandlers, AfterADropAMoveBeforeTheNextEnterStillReachesTheLastHandler) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Journal journal;
        DropTarget widget;
        auto handler = std::make_shared<Recorder>("A", true, journal);
        widget.chain.append(handler);
        Drag drag(widget);
        ASSERT_TRUE(drag.enter());
        // After the drop Qt forgets the target widget, so a move sent through the application
        // would stop there. That is why the move below goes directly to the chain.
        ASSERT_TRUE(drag.drop());
        // The platform sends nothing more after the drop; the chain itself keeps its handler.
        QMimeData mime;
        QDragMoveEvent move(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        widget.chain.dragMoveEvent(&move);
        EXPECT_EQ(journal, (Journal{"A:enter", "A:drop roads.shp", "A:move"}));

        // The next enter replaces it, also by nobody.
        handler->setTakes(false);
        journal.clear();
        EXPECT_FALSE(drag.enter());
        // The event was already accepted by the earlier move, so its state says nothing here. The
        // missing "A:move" in the journal is the proof that the declined enter cleared the
        // previous handler.
        widget.chain.dragMoveEvent(&move);
        EXPECT_EQ(journal, (Journal{"A:enter"}));
    });
}

TEST(DragDropEventHandlers, DisablingRefusesTheNextEnterAndKeepsTheDragInProgress) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Journal journal;
        DropTarget widget;
        widget.chain.append(std::make_shared<Recorder>("A", true, journal));
        EXPECT_FALSE(widget.chain.isDragDropDisabled());

        Drag running(widget);
        ASSERT_TRUE(running.enter());
        // The switch is consulted when an enter arrives. Setting it in the middle of a drag leaves
        // the handler in place, so the running drag can still be moved and dropped.
        widget.chain.setDragDropDisabled(true);
        EXPECT_TRUE(widget.chain.isDragDropDisabled());
        EXPECT_TRUE(running.move());
        EXPECT_TRUE(running.drop());
        EXPECT_EQ(journal, (Journal{"A:enter", "A:move", "A:drop roads.shp"}));

        journal.clear();
        Drag refused(widget);
        EXPECT_FALSE(refused.enter());
        // The journal stays empty, so a disabled chain refuses before asking its handlers, unlike
        // a chain whose handlers all decline and leave their enter entries.
        EXPECT_TRUE(journal.empty());

        widget.chain.setDragDropDisabled(false);
        Drag again(widget);
        EXPECT_TRUE(again.enter());
        EXPECT_EQ(journal, (Journal{"A:enter"}));
    });
}

TEST(DragDropEventHandlers, ListOperations) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Journal journal;
        DropTarget widget;
        DragDropEventHandlers& chain = widget.chain;
        EXPECT_EQ(chain.parentWidget(), &widget);
        EXPECT_TRUE(chain.isEmpty());
        EXPECT_EQ(chain.count(), 0);
        EXPECT_EQ(chain.at(0), nullptr);

        auto a = std::make_shared<Recorder>("A", false, journal);
        auto b = std::make_shared<Recorder>("B", true, journal);
        auto c = std::make_shared<Recorder>("C", true, journal);
        chain.append(a);
        chain.append(b);
        // Listing the same handler again is allowed and makes a separate entry, giving A, B, A.
        // The duplicate is what makes the later remove() check meaningful.
        chain.append(a);
        EXPECT_EQ(chain.count(), 3);
        EXPECT_FALSE(chain.isEmpty());
        EXPECT_EQ(chain.at(0), a);
        EXPECT_EQ(chain.at(1), b);
        EXPECT_EQ(chain.at(2), a);
        EXPECT_EQ(chain.at(-1), nullptr);
        EXPECT_EQ(chain.at(3), nullptr);

        // removeAt outside the list changes nothing.
        chain.removeAt(-1);
        // The count is one past the last valid index, here 3 for the indexes 0 to 2, so this
        // checks the upper boundary exactly.
        chain.removeAt(chain.count());
        EXPECT_EQ(chain.count(), 3);

        // remove takes the first entry of a handler listed twice only.
        chain.remove(a);
        ASSERT_EQ(chain.count(), 2);
        EXPECT_EQ(chain.at(0), b);
        EXPECT_EQ(chain.at(1), a);
        EXPECT_TRUE(chain.contains(a));
        EXPECT_FALSE(chain.contains(c));
        chain.remove(c); // not listed
        EXPECT_EQ(chain.count(), 2);

        // insert at 0 is offered drags first.
        chain.insert(0, c);
        EXPECT_EQ(chain.at(0), c);
        // The list is now C, B, A. B would also take the drag, so the journal holding C alone
        // shows that the position in the list decides.
        Drag drag(widget);
        EXPECT_TRUE(drag.enter());
        EXPECT_TRUE(drag.drop());
        EXPECT_EQ(journal, (Journal{"C:enter", "C:drop roads.shp"}));

        // insert at the count appends; indexes beyond the ends go to the ends.
        auto d = std::make_shared<Recorder>("D", false, journal);
        chain.insert(chain.count(), d);
        EXPECT_EQ(chain.at(3), d);
        // The list goes from C, B, A, D to C, B, A, D, D here, and the negative index below puts
        // another D in front, which makes the six entries counted at the end.
        chain.insert(99, d);
        EXPECT_EQ(chain.at(4), d);
        chain.insert(-5, d);
        EXPECT_EQ(chain.at(0), d);
        EXPECT_EQ(chain.count(), 6);

        chain.setParentWidget(nullptr);
        EXPECT_EQ(chain.parentWidget(), nullptr);
        chain.clear();
        EXPECT_TRUE(chain.isEmpty());
        EXPECT_FALSE(chain.contains(a));
    });
}

TEST(DragDropEventHandlers, AHandlerListedTwiceIsAskedTwice) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Journal journal;
        DropTarget widget;
        auto a = std::make_shared<Recorder>("A", false, journal);
        widget.chain.append(a);
        widget.chain.append(a);
        Drag drag(widget);
        EXPECT_FALSE(drag.enter());
        // One enter visits entries, not distinct handlers. Two entries of one declining handler
        // therefore give two calls before the drag is refused.
        EXPECT_EQ(journal, (Journal{"A:enter", "A:enter"}));
    });
}

// A drag whose handler leaves the chain goes to nobody afterwards, and the handler's last
// share is released with its entry (under AddressSanitizer a later call would be reported).
TEST(DragDropEventHandlers, ADragEndsForTheChainWhenItsHandlerLeavesIt) {
    enum class Removal { Remove, RemoveAt, Clear };
    fwtest::RunIsolated([] {
        fwtest::App();
        for (Removal removal : {Removal::Remove, Removal::RemoveAt, Removal::Clear}) {
            Journal journal;
            DropTarget widget;
            auto taker = std::make_shared<Recorder>("A", true, journal);
            // The weak pointer observes the handler without holding a share, so it expires as soon
            // as the test and the chain have both let go.
            std::weak_ptr<Recorder> watch = taker;
            widget.chain.append(taker);
            Drag drag(widget);
            ASSERT_TRUE(drag.enter());
            switch (removal) {
            case Removal::Remove:
                widget.chain.remove(taker);
                break;
            case Removal::RemoveAt:
                widget.chain.removeAt(0);
                break;
            case Removal::Clear:
                widget.chain.clear();
                break;
            }
            // The test's own share goes after the removal, since remove() needs it as its
            // argument. If the chain still held the handler, as a list entry or as the taker of
            // the current drag, the expiry check would fail.
            taker.reset();
            EXPECT_TRUE(watch.expired());
            // The application still routes the move to the widget that accepted the enter. The
            // refusal therefore comes from the chain, which has nobody left to pass it to.
            EXPECT_FALSE(drag.move());
            EXPECT_FALSE(drag.drop());
            EXPECT_EQ(journal, (Journal{"A:enter"}));
        }
        // A handler still listed under another entry keeps the drag.
        Journal journal;
        DropTarget widget;
        auto taker = std::make_shared<Recorder>("A", true, journal);
        widget.chain.append(taker);
        widget.chain.append(taker);
        Drag drag(widget);
        ASSERT_TRUE(drag.enter());
        // This removes the entry through which the drag was taken, while the second entry of the
        // same handler remains. The drag goes on, so it ends with the last entry of its handler
        // and not with the entry that took it.
        widget.chain.removeAt(0);
        EXPECT_TRUE(drag.move());
        EXPECT_EQ(journal, (Journal{"A:enter", "A:move"}));
    });
}

TEST(DragDropEventHandlers, TheChainReleasesItsSharesWhenDestroyed) {
    Journal journal;
    auto handler = std::make_shared<Recorder>("A", true, journal);
    std::weak_ptr<Recorder> watch = handler;
    {
        // The chain is built without a widget, so its parent is null, and the list works without
        // any application object.
        DragDropEventHandlers chain;
        EXPECT_EQ(chain.parentWidget(), nullptr);
        chain.append(handler);
        chain.append(handler);
        // Three shares are the test's own pointer plus one for each of the two entries. After the
        // reset the two entries alone keep the handler alive until the scope ends.
        EXPECT_EQ(handler.use_count(), 3);
        handler.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace drag_drop_event_handlers_test
