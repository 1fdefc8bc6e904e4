#pragma once

#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class ToolManager;
class VeskGraphicsContext;

// The 3D view as tools and commands see it.
class SVFRAMEWORK_EXPORT IView {
public:
    virtual ~IView();
    virtual void SetFocus(bool focus) = 0;
    virtual bool HasFocus() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void Update(int x, int y, int width, int height) = 0;
    virtual void Update() = 0;
    virtual ToolManager* GetToolManager() const = 0;
    // Null while the view has no graphics.
    virtual VeskGraphicsContext* GetGC() const = 0;
    // Flies the camera to target, looking at it from the side direction points to.
    virtual void FlyTo(const Vec<3, float>& target, const Vec<3, float>& direction) = 0;
};

} // namespace orv
