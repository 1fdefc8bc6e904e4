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
        emit m_view->videoExportSignal(nullptr);
    else if (code == kImportBookmarksCommand)
        emit m_view->bookmarkImportSignal();
}

void VeskViewStoryboardObserver::OnSequenceExportRequested(Orbitra::Sequence* sequence) {
    if (m_view)
        emit m_view->videoExportSignal(sequence);
}

} // namespace orv
