#pragma once

#include <map>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QAction;

namespace orv {

// Connects registered actions to commands. A request (refresh the action's state, or execute
// it) goes to the command-action targets in a fixed order (active view, its document, main
// window, application) when the action's routing asks for that; when none takes it and the
// factory knows the command, executing posts the command. The mediator never changes an action
// itself: the targets do. GUI thread only.
class SVFRAMEWORK_EXPORT CommandActionMediator : public QObject {
    Q_OBJECT

public:
    // 1: targets first; any other value: straight to the command factory.
    using CommandRouting = int;
    static constexpr CommandRouting kRouteToFactory = 0;
    static constexpr CommandRouting kRouteThroughTargets = 1;

    enum eActionOp { UpdateOp = 0, ExecuteOp = 1 };

    static CommandActionMediator* Instance();

    ~CommandActionMediator() override;

    // A second registration keeps the first record (and reports differing ids).
    virtual void RegisterAction(QAction* action, const QString& commandId, bool autoUpdate,
                                CommandRouting routing);
    virtual void UnregisterAction(QAction* action);
    virtual void UnregisterAllActions();
    virtual bool IsRegistered(QAction* action) const;
    virtual QString CommandName(QAction* action) const;
    // In the order of the registration map.
    virtual QList<QAction*> Actions() const;
    virtual void SetAutoUpdateStateEnabled(QAction* action, bool enabled);
    virtual bool IsAutoUpdateStateEnabled(QAction* action) const;
    // Every registered action with force, else those whose state updates automatically.
    virtual void UpdateAllCommandActions(bool force);
    // False for an unregistered action, else true whoever (if anyone) took the request.
    virtual bool UpdateCommandAction(QAction* action);
    // The actions in order, each followed by the actions of its menu, depth first.
    virtual void UpdateCommandActions(const QList<QAction*>& actions);
    virtual bool ExecuteCommandAction(QAction* action);

public slots:
    void ActionTriggered();
    void ActionDestroyed(QObject* object);

protected:
    CommandActionMediator();

    virtual bool DoActionOperation(QAction* action, eActionOp operation);

private:
    struct Registration {
        QString commandId;
        CommandRouting routing = kRouteThroughTargets;
        bool autoUpdate = false;
    };

    const Registration* Find(QAction* action) const;

    std::map<QAction*, std::unique_ptr<Registration>> m_registrations;
};

} // namespace orv
