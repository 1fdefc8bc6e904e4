#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/NavToolBase.h"

namespace orv {

// Navigation without selection: a click with any button (not a drag) flies the view to the
// surface under the pointer.
class SVFRAMEWORK_EXPORT OrvLookAtTool : public NavToolBase {
    Q_OBJECT
public:
    explicit OrvLookAtTool(QObject* parent = nullptr);
    ~OrvLookAtTool() override;

    bool OnMouseButtonUp(QMouseEvent* event) override;
};

} // namespace orv
