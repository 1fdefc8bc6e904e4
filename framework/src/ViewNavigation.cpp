/*
 * Resets the view point only when the view's current tool is a navigation tool, which stays
 * suspended meanwhile; a null view or manager changes nothing.
 */
#include "ViewNavigation.h"

#include "svframework/OrvView.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/ToolManager.h"

namespace orv {

void ResetViewNavigation(OrvView* view) {
    ToolManager* tools = view ? view->GetToolManager() : nullptr;
    if (!tools)
        return;
    if (auto* navigation = qobject_cast<NavToolBase*>(tools->CurrentTool())) {
        navigation->setSuspended(true);
        navigation->ResetViewPoint();
        navigation->setSuspended(false);
    }
}

} // namespace orv
