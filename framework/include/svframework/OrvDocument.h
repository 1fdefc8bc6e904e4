#pragma once

#include <memory>

#include <QObject>

#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class CommandManager;

// One open model as the user interface sees it; holds the model's command history.
class SVFRAMEWORK_EXPORT OrvDocument : public QObject, public ICommandActionTarget {
    Q_OBJECT

public:
    OrvDocument();
    ~OrvDocument() override;

    virtual std::shared_ptr<CommandManager> GetCommandManager() const;

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

private:
    std::shared_ptr<CommandManager> m_commandManager;
};

} // namespace orv
