/*
 * Supplies neutral defaults for the wrapper, namely null widgets and drop handler, enumerations
 * left untouched and success from PreprocessResources, and keeps one process-wide instance
 * pointer.
 */
#include "svframework/TownweaveUIWrapper.h"

#include <atomic>

#include "svframework/ADragDropEventHandler.h"

namespace orv {

namespace {
std::atomic<TownweaveUIWrapper*> g_instance{nullptr};
}

TownweaveUIWrapper::~TownweaveUIWrapper() = default;

ADragDropEventHandler* TownweaveUIWrapper::CreateDropHandler() {
    return nullptr;
}

void TownweaveUIWrapper::GetCatalogueTypesOfStyle(const std::wstring&, IEnumerate<int>&) {}

void TownweaveUIWrapper::GetCatalogueTypesOfClassType(int, IEnumerate<int>&) {}

QWidget* TownweaveUIWrapper::CreateStylePaletteWidget(QWidget*) {
    return nullptr;
}

QWidget* TownweaveUIWrapper::CreateStyleRulesWidget(QWidget*) {
    return nullptr;
}

bool TownweaveUIWrapper::PreprocessResources(const QString&) {
    return true;
}

TownweaveUIWrapper* TownweaveUIWrapper::Instance() {
    return g_instance.load();
}

void TownweaveUIWrapper::SetInstance(TownweaveUIWrapper* instance) {
    // Only the pointer is swapped: the previous instance is not deleted, and Instance() returns
    // null until the first call here.
    g_instance.store(instance);
}

} // namespace orv
