#pragma once

#include "svframework/OrvView.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The 3D view base. View animation runs while the process-wide pause counter is 0; work that
// changes what the views draw (generation) raises it for its duration.
class SVFRAMEWORK_EXPORT VeskView : public OrvView {
    Q_OBJECT
public:
    explicit VeskView(QWidget* parent = nullptr);
    ~VeskView() override;

    // Safe from any thread; the counter nests and never drops below 0.
    static void pauseAnimation();
    static void unpauseAnimation();
    static int animationPauseCount();
};

} // namespace orv
