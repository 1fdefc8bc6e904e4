#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/VeskView.h"

namespace orv {

class OrvDocument;
namespace api {
class HighlightingManager;
}

// The view of one document. The base takes no command action; the program's view does.
class SVFRAMEWORK_EXPORT OrvView : public VeskView, public ICommandActionTarget {
    Q_OBJECT

public:
    explicit OrvView(QWidget* parent = nullptr);
    ~OrvView() override;

    // The document the view shows, or null.
    virtual OrvDocument* Document() const;
    // Binds the view to a document once; a second document is refused.
    virtual void SetDocument(OrvDocument* document);

    // The per-object highlighting of the view; empty in the base.
    virtual std::shared_ptr<api::HighlightingManager> getHighlightingManager() const;

    // Writes the view's storyboard state; nothing in the base.
    virtual void writeFlythreadState();
    // The view's small progress indicator; the base draws none.
    virtual void showModelessProgress();
    virtual void hideModelessProgress();

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

public slots:
    virtual void onCityGenerateStarted();
    virtual void onUserCsHasChanged();

protected:
    // A closed view leaves its document and releases its graphics.
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<OrvDocument> m_document;
};

} // namespace orv
