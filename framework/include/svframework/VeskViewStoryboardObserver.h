#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svnavui/Core/animation/Storyboard.h"

namespace orv {

class VeskView;

// Turns the storyboard strip's export and import buttons into the view's requests.
class SVFRAMEWORK_EXPORT VeskViewStoryboardObserver : public Orbitra::StoryboardObserver {
public:
    VeskViewStoryboardObserver(Orbitra::Storyboard* storyboard, VeskView* view);
    ~VeskViewStoryboardObserver() override;

    // 6 asks for a video of the whole story, 7 for a bookmark import.
    void OnCommand(int code) override;
    void OnSequenceExportRequested(Orbitra::Sequence* sequence) override;

    Orbitra::Storyboard* storyboard() const { return m_storyboard; }
    // Leaves the storyboard before it goes (the navigation manager's shut-down frees it).
    void detach();

private:
    Orbitra::Storyboard* m_storyboard;
    VeskView* m_view;
};

} // namespace orv
