#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/ToolTipEdit.h"

namespace orv {

// The one-line editor of a link template (an address or a file path with "%Name%"
// placeholders): the template editor's completion without HTML colouring. Return and Enter
// add no line; pasted lines keep only the last.
class SVFRAMEWORK_EXPORT LinkEdit : public ToolTipEdit {
    Q_OBJECT

public:
    explicit LinkEdit(QWidget* parent = nullptr);
    ~LinkEdit() override;

    // A link is no HTML: the request is accepted and ignored.
    void setHtmlHighlighting(bool on) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace orv
