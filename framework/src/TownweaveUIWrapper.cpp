#include "svframework/TownweaveUIWrapper.h"

#include <atomic>

#include "svframework/ADragDropEventHandler.h"

namespace orv {

namespace {
std::atomic<TownweaveUIWrapper*> g_instance{nullptr};
}

TownweaveUIWrapper::~TownweaveUIWrapper() = default;

std::shared_ptr<ADragDropEventHandler> TownweaveUIWrapper::CreateDragDropEventHandler() {
    return nullptr;
}

TownweaveUIWrapper* TownweaveUIWrapper::Instance() {
    return g_instance.load();
}

void TownweaveUIWrapper::SetInstance(TownweaveUIWrapper* instance) {
    g_instance.store(instance);
}

} // namespace orv
