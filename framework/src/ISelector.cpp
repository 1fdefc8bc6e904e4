/*
 * Creates the selector of a view from its graphics context and highlighting manager, or null
 * without a view. The other methods are defaults for a selector without mouse-over or class
 * filter: setters do nothing, and queries answer false.
 */
#include "svframework/ISelector.h"

#include "svframework/IDBufferSelector.h"
#include "svframework/OrvView.h"

namespace orv {

ISelector::~ISelector() = default;

std::unique_ptr<ISelector> ISelector::Create(OrvView* view, const Color4B& colour) {
    if (!view)
        return nullptr;
    return std::make_unique<IDBufferSelector>(view->GetGC(), view->getHighlightingManager(),
                                              colour);
}

void ISelector::SetSelectableClassIDs(const std::set<short>&) {}

void ISelector::EnableMouseOver() {}

void ISelector::DisableMouseOver() {}

bool ISelector::IsMouseOverEnabled() const {
    return false;
}

bool ISelector::UpdateMouseOver(const Vec<2, int>&) {
    return false;
}

void ISelector::SetMouseOverColor(const Color4B&) {}

} // namespace orv
