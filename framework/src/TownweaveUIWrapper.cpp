#include "svframework/TownweaveUIWrapper.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<TownweaveUIWrapper*> g_instance{nullptr};
}

TownweaveUIWrapper::~TownweaveUIWrapper() = default;

TownweaveUIWrapper* TownweaveUIWrapper::Instance() {
    return g_instance.load();
}

void TownweaveUIWrapper::SetInstance(TownweaveUIWrapper* instance) {
    g_instance.store(instance);
}

} // namespace orv
