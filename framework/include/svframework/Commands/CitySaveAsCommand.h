#pragma once

#include <QString>

#include "svframework/Commands/Command.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class Progress;

// "Command.File.SaveAs": saves a copy of the open model (its database and its ".files" folder)
// under a new name in a chosen folder, writes the new name and description into the copy and
// opens the copy. The copy runs on a pool thread behind a progress window and can be
// interrupted; files already copied stay. Not undoable.
class SVFRAMEWORK_EXPORT CitySaveAsCommand : public Command {
    Q_OBJECT

public:
    static constexpr const char* CommandName = "Command.File.SaveAs";
    static constexpr const char* LocationKey = "File.SaveAs.DataURI";
    static constexpr const char* NameKey = "File.SaveAs.Name";
    static constexpr const char* DescriptionKey = "File.SaveAs.Description";
    static constexpr const char* UserNameKey = "Credentials.Username";

    // A new command, owned by the caller.
    static Command* CreateInstance();

    bool IsUndoable() const override;
    bool Execute(CommandParameters* parameters) override;
    bool OnRedo() override;
    bool OnUndo() override;

protected:
    CitySaveAsCommand();
    bool RunRedo() override;

private:
    bool copyCity(const QString& sourceFolder, const QString& sourceBase,
                  const QString& targetFolder, const QString& targetName,
                  const QString& targetDescription);
    bool copyDir(const QString& source, const QString& target, Progress* progress);

    QString m_targetLocation;
    QString m_targetName;
    QString m_targetDescription;
    QString m_userName;
    // Taken on the GUI thread before the copy starts.
    QString m_sourceUri;
};

} // namespace orv
