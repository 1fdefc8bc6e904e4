/*
 * Sets a toolbar item's icon, either fresh from a texture and size or by copying visibility, box,
 * opacity and texture from another icon.
 */
#include "svnavui/Core/runtime/ToolbarItem.h"

namespace Orbitra {

void ToolbarItem::SetIcon(TextureID texture, int iconWidth, int iconHeight) {
    icon = ResourceIcon2D(texture);
    icon.SetSize(iconWidth, iconHeight);
    icon.visible = true;
}

void ToolbarItem::SetIcon(const ResourceIcon2D& other) {
    icon.visible = other.visible;
    icon.box = other.box;
    icon.SetOpacityAnimation(other.opacity);
    icon.texture = other.texture;
}

} // namespace Orbitra
