#pragma once

#include <memory>

#include <QObject>

#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class CommandManager;
class ModelCity;
class StyleModel;

// One open model as the user interface sees it; holds the model's command history.
class SVFRAMEWORK_EXPORT OrvDocument : public QObject, public ICommandActionTarget {
    Q_OBJECT

public:
    OrvDocument();
    ~OrvDocument() override;

    virtual std::shared_ptr<CommandManager> GetCommandManager() const;

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

    // The document's open model; none until a model is opened into the document.
    virtual std::shared_ptr<ModelCity> City() const;
    // The style catalogues of the open model: made on first use and brought up to date with the
    // model on every call, which costs next to nothing when the model did not change.
    virtual std::shared_ptr<StyleModel> GetStyleModel();
    // Drops the style tree and the loaded catalogues, then the style model itself.
    virtual void ResetStyleModel();

private:
    std::shared_ptr<CommandManager> m_commandManager;
    std::shared_ptr<StyleModel> m_styleModel;
};

} // namespace orv
