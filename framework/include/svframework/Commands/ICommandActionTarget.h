#pragma once

class QAction;

namespace orv {

// Something that can keep a command action's state current and execute it.
class ICommandActionTarget {
public:
    virtual ~ICommandActionTarget() = default;
    // True when the target has dealt with the action's state.
    virtual bool UpdateCommandAction(QAction* action) = 0;
    // True when the target has executed the action.
    virtual bool ExecuteCommandAction(QAction* action) = 0;
};

} // namespace orv
