/*
 * Defines the event handler interfaces' virtual destructors out of line, so their bodies exist in
 * one place.
 */
#include "svframework/Tools/EventHandlers.h"

namespace orv {

IMouseEventHandler::~IMouseEventHandler() = default;
IKeyEventHandler::~IKeyEventHandler() = default;
ITabletEventHandler::~ITabletEventHandler() = default;
IViewEventHandler::~IViewEventHandler() = default;
I3DEventHandler::~I3DEventHandler() = default;

} // namespace orv
