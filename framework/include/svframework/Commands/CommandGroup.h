#pragma once

#include <memory>

#include "svframework/Commands/Command.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// A command made of other commands. Its commands are executed one by one as they join it, so
// ending the group makes it ready to undo without redoing anything.
class SVFRAMEWORK_EXPORT CommandGroup : public Command {
    Q_OBJECT

public:
    explicit CommandGroup(const QString& description);
    ~CommandGroup() override;

    void SetUndoFocus(bool focused) override;
    bool SubsumeCommand(const std::shared_ptr<Command>& next) override;
    bool OnRedo() override;
    bool OnUndo() override;

    // False when already ended.
    virtual bool EndGroup();
    virtual bool IsEmpty() const;
    // Empty when the group holds no command.
    virtual std::shared_ptr<Command> LastCommand();
    // Appends without executing; false when ended or for an empty pointer.
    virtual bool IncorporateCommand(const std::shared_ptr<Command>& command);

protected:
    virtual void Clear();

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

} // namespace orv
