#pragma once

#include <QPointer>
#include <QWidget>

#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class OrvDocument;

// The view of one document. The base takes no command action; the program's view does.
class SVFRAMEWORK_EXPORT OrvView : public QWidget, public ICommandActionTarget {
    Q_OBJECT

public:
    explicit OrvView(QWidget* parent = nullptr);
    ~OrvView() override;

    // The document the view shows, or null.
    virtual OrvDocument* Document() const;
    // Binds the view to a document once; a second document is refused.
    virtual void SetDocument(OrvDocument* document);

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

private:
    QPointer<OrvDocument> m_document;
};

} // namespace orv
