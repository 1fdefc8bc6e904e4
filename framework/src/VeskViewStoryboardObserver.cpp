#include "svframework/VeskViewStoryboardObserver.h"

#include "svframework/VeskView.h"

namespace orv {

namespace {

// The strip's buttons, as the storyboard reports them.
constexpr int kExportStoryCommand = 6;
constexpr int kImportBookmarksCommand = 7;

} // namespace

VeskViewStoryboardObserver::VeskViewStoryboardObserver(Orbitra::Storyboard* storyboard,
                                                       VeskView* view)
    : m_storyboard(storyboard), m_view(view) {}

VeskViewStoryboardObserver::~VeskViewStoryboardObserver() {
    detach();
}

void VeskViewStoryboardObserver::detach() {
    if (m_storyboard)
        m_storyboard->RemoveObserver(this);
    m_storyboard = nullptr;
}

void VeskViewStoryboardObserver::OnCommand(int code) {
    if (!m_view)
        return;
    if (code == kExportStoryCommand)
        m_view->doVideoExport(nullptr);
    else if (code == kImportBookmarksCommand)
        emit m_view->bookmarkImportSignal();
}

void VeskViewStoryboardObserver::OnSequenceExportRequested(Orbitra::Sequence* sequence) {
    // Through the view's request, which keeps the sequence's identity for the queued slot.
    if (m_view)
        m_view->doVideoExport(sequence);
}

} // namespace orv
