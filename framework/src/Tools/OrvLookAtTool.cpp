/*
 * Makes a plain click fly a VeskView to the clicked pixel, while a release that ends a drag goes
 * straight on to the base navigation.
 */
#include "svframework/Tools/OrvLookAtTool.h"

#include <QMouseEvent>

#include "svframework/VeskView.h"

namespace orv {

OrvLookAtTool::OrvLookAtTool(QObject* parent) : NavToolBase(parent) {
    EnableSelection(false);
}

OrvLookAtTool::~OrvLookAtTool() = default;

bool OrvLookAtTool::OnMouseButtonUp(QMouseEvent* event) {
    if (!dragged())
        if (auto* veskView = dynamic_cast<VeskView*>(view()))
            veskView->FlyTo(event->x(), event->y());
    return NavToolBase::OnMouseButtonUp(event);
}

} // namespace orv
