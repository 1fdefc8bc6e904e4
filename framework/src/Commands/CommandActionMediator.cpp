/*
 * Ties actions to command ids and finds a handler for each update or trigger. RegisterAction
 * stores a record per action, and DoActionOperation then asks the active view, its document, the
 * main window and the application in turn, falling back on the command factory if none of them
 * answers true. Records are keyed by the action's address and dropped when the action is
 * destroyed. Targets may change registrations while they answer, so the code looks records up
 * again or copies what it needs before calling out.
 */
#include "svframework/Commands/CommandActionMediator.h"

#include <QAction>
#include <QDebug>
#include <QMenu>

#include "svframework/Commands/CommandAction.h"
#include "svframework/Commands/CommandFactory.h"
#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"

namespace orv {

namespace {

// A missing target counts as one that did not handle the action, so the caller simply moves on to
// the next.
bool Ask(ICommandActionTarget* target, QAction* action,
         CommandActionMediator::eActionOp operation) {
    if (!target)
        return false;
    return operation == CommandActionMediator::UpdateOp ? target->UpdateCommandAction(action)
                                                        : target->ExecuteCommandAction(action);
}

} // namespace

CommandActionMediator::CommandActionMediator() : QObject(nullptr) {}

CommandActionMediator::~CommandActionMediator() {
    UnregisterAllActions();
}

CommandActionMediator* CommandActionMediator::Instance() {
    // Lives until the process ends: actions of every window report to it until then.
    static CommandActionMediator* mediator = new CommandActionMediator;
    return mediator;
}

const CommandActionMediator::Registration* CommandActionMediator::Find(QAction* action) const {
    const auto it = m_registrations.find(action);
    return it == m_registrations.end() ? nullptr : it->second.get();
}

// The first registration of an action wins. A repeated call changes neither the routing nor the
// auto-update flag, and a different command id is only reported; UnregisterAction has to come
// first to replace a record.
void CommandActionMediator::RegisterAction(QAction* action, const QString& commandId,
                                           bool autoUpdate, CommandRouting routing) {
    if (!action)
        return;
    if (const Registration* existing = Find(action)) {
        if (existing->commandId != commandId)
            qDebug().noquote()
                << "Error: RegisterAction() : Action already registered but Command Ids do not "
                   "match.";
        return;
    }
    auto record = std::make_unique<Registration>();
    record->commandId = commandId;
    record->routing = routing;
    record->autoUpdate = autoUpdate;
    m_registrations[action] = std::move(record);
    // A command action forwards its own trigger to the mediator; a second connection would
    // execute it twice.
    if (!qobject_cast<CommandAction*>(action))
        connect(action, &QAction::triggered, this, &CommandActionMediator::ActionTriggered,
                Qt::UniqueConnection);
    // Without this a dead action's address would stay in the map as a key. UnregisterAction leaves
    // both connections in place, so the unique flag keeps a later registration of the same action
    // from doubling them.
    connect(action, &QObject::destroyed, this, &CommandActionMediator::ActionDestroyed,
            Qt::UniqueConnection);
}

// A trigger that still arrives afterwards finds no record, and ExecuteCommandAction returns false.
void CommandActionMediator::UnregisterAction(QAction* action) {
    m_registrations.erase(action);
}

void CommandActionMediator::UnregisterAllActions() {
    m_registrations.clear();
}

bool CommandActionMediator::IsRegistered(QAction* action) const {
    return action && Find(action);
}

QString CommandActionMediator::CommandName(QAction* action) const {
    const Registration* record = Find(action);
    return record ? record->commandId : QString();
}

QList<QAction*> CommandActionMediator::Actions() const {
    QList<QAction*> actions;
    for (const auto& entry : m_registrations)
        actions.append(entry.first);
    return actions;
}

void CommandActionMediator::SetAutoUpdateStateEnabled(QAction* action, bool enabled) {
    const auto it = m_registrations.find(action);
    if (it != m_registrations.end())
        it->second->autoUpdate = enabled;
}

bool CommandActionMediator::IsAutoUpdateStateEnabled(QAction* action) const {
    const Registration* record = Find(action);
    return record && record->autoUpdate;
}

void CommandActionMediator::UpdateAllCommandActions(bool force) {
    // A target may rebuild its menus during an update: the pass goes over the actions it
    // started with, and UpdateCommandAction passes over those that lost their registration.
    const QList<QAction*> actions = Actions();
    for (QAction* action : actions) {
        // The lookup compares addresses and does not touch the action, so one that was destroyed
        // earlier in the pass is skipped without being dereferenced.
        const Registration* record = Find(action);
        if (record && (force || record->autoUpdate))
            UpdateCommandAction(action);
    }
}

// The result tells whether the action is registered, not whether a target or the factory
// recognised it.
bool CommandActionMediator::UpdateCommandAction(QAction* action) {
    if (!IsRegistered(action))
        return false;
    DoActionOperation(action, UpdateOp);
    return true;
}

// Descends into submenus. An action without a registration is not updated itself, but the actions
// of its menu still are.
void CommandActionMediator::UpdateCommandActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (!action)
            continue;
        UpdateCommandAction(action);
        if (QMenu* menu = action->menu())
            UpdateCommandActions(menu->actions());
    }
}

bool CommandActionMediator::ExecuteCommandAction(QAction* action) {
    if (!IsRegistered(action))
        return false;
    return DoActionOperation(action, ExecuteOp);
}

bool CommandActionMediator::DoActionOperation(QAction* action, eActionOp operation) {
    const Registration* record = Find(action);
    if (!record)
        return false;
    // A target may unregister the action while it handles it: the record is read now.
    const QString commandId = record->commandId;
    const CommandRouting routing = record->routing;
    OrvApplication* app = OrvApplication::Instance();
    // The first target that returns true ends the search, so a view can override its document, and
    // the document the main window. Any other routing, or a missing application object, goes
    // straight to the factory check.
    if (routing == kRouteThroughTargets && app) {
        OrvView* view = app->ActiveDocumentView();
        if (Ask(view, action, operation))
            return true;
        if (view && Ask(view->Document(), action, operation))
            return true;
        if (Ask(app->MainWindow(), action, operation))
            return true;
        if (Ask(app, action, operation))
            return true;
    }
    // No target took the action. An update needs nothing more than a known command id to count as
    // handled, while an execution is posted to the application with no parameters.
    if (!CommandFactory::Instance()->IsRegistered(commandId))
        return false;
    if (operation == ExecuteOp && app)
        app->PostExecuteCommand(commandId, nullptr);
    return true;
}

void CommandActionMediator::ActionTriggered() {
    // sender() gives the action only while a signal is being delivered, so this slot does nothing
    // if it is called directly.
    if (auto* action = qobject_cast<QAction*>(sender()))
        ExecuteCommandAction(action);
}

void CommandActionMediator::ActionDestroyed(QObject* object) {
    // The object is no longer a QAction here, only the address it had.
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        if (static_cast<QObject*>(it->first) == object) {
            // An action has one record at most, so the search ends here; erasing has also made the
            // iterator unusable for another step.
            m_registrations.erase(it);
            return;
        }
    }
}

} // namespace orv
