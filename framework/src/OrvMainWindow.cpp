#include "svframework/OrvMainWindow.h"

namespace orv {

OrvMainWindow::OrvMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

OrvMainWindow::~OrvMainWindow() = default;

} // namespace orv
