/*
 * Gives drag move, drop and drag leave handling empty bodies that leave the event as it came,
 * neither accepted nor ignored.
 */
#include "svframework/ADragDropEventHandler.h"

namespace orv {

ADragDropEventHandler::ADragDropEventHandler() : QObject(nullptr) {}

ADragDropEventHandler::~ADragDropEventHandler() = default;

void ADragDropEventHandler::dragMoveEvent(QWidget*, QDragMoveEvent*) {}

void ADragDropEventHandler::dropEvent(QWidget*, QDropEvent*) {}

void ADragDropEventHandler::dragLeaveEvent(QWidget*, QDragLeaveEvent*) {}

} // namespace orv
