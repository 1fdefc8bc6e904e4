#include "svframework/IView.h"

namespace orv {

IView::~IView() = default;

} // namespace orv
