#include "svframework/VeskView.h"

#include <atomic>

namespace orv {

namespace {

std::atomic<int>& PauseCounter() {
    static std::atomic<int> counter{0};
    return counter;
}

} // namespace

VeskView::VeskView(QWidget* parent) : OrvView(parent) {}

VeskView::~VeskView() = default;

void VeskView::pauseAnimation() {
    ++PauseCounter();
}

void VeskView::unpauseAnimation() {
    int current = PauseCounter().load();
    while (current > 0 && !PauseCounter().compare_exchange_weak(current, current - 1)) {
    }
}

int VeskView::animationPauseCount() {
    return PauseCounter().load();
}

} // namespace orv
