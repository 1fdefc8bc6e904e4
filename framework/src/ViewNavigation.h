#pragma once

namespace orv {

class OrvView;

// The navigation of a document view as the model asks for it; the navigation tools sit above
// the model, so it reaches them through these functions only.

// Puts the view's navigation tool, when it is the current tool, back to its start view point.
void ResetViewNavigation(OrvView* view);

} // namespace orv
