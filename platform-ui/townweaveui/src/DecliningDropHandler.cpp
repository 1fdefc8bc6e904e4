/*
 * Answers false to each entering drag without touching the widget or the event.
 */
#include "townweaveui/DecliningDropHandler.h"

namespace orv {

DecliningDropHandler::DecliningDropHandler() = default;

DecliningDropHandler::~DecliningDropHandler() = default;

bool DecliningDropHandler::dragEnterEvent(QWidget*, QDragEnterEvent*) {
    return false;
}

} // namespace orv
