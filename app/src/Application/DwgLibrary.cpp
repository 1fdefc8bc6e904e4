/*
 * Implements the small part of the DWG library's interface that the program calls. One global
 * remembers the registered host services; validation succeeds only while it is set, and clean-up
 * clears it.
 */
#include "Application/DwgLibrary.h"

#include <cstdlib>
#include <new>

#include "svcore/runtime/Log.h"

namespace {

// Not owned: whoever registered the object deletes it, after dfdbCleanUp.
DfDbHostApplicationServices* g_services = nullptr;

} // namespace

DfDbHostApplicationServices::DfDbHostApplicationServices(int kind) : m_kind(kind) {}

DfDbHostApplicationServices::~DfDbHostApplicationServices() = default;

void DfDbHostApplicationServices::setWorkingDatabase(DfDbDatabase* database) {
    m_working = database;
}

DfDbDatabase* DfDbHostApplicationServices::workingDatabase() const {
    return m_working;
}

DfDbDatabase::DfDbDatabase(bool, bool) {}

DfDbDatabase::~DfDbDatabase() = default;

void* DfHeapOperators::allocRawMem(std::size_t size) {
    void* block = std::malloc(size);
    // Throws instead of returning null, so callers can construct in the block without a check.
    if (!block)
        throw std::bad_alloc();
    return block;
}

void DfHeapOperators::freeRawMem(void* block) {
    std::free(block);
}

int dfdbSetHostApplicationServices(DfDbHostApplicationServices* services) {
    g_services = services;
    ORV_LOG_DEBUG("DWG host services registered");
    return 0;
}

int dfdbValidateSetup(int) {
    // 0 means success, so the services have to be registered before this is called.
    return g_services ? 0 : 1;
}

void dfdbCleanUp() {
    g_services = nullptr;
    ORV_LOG_DEBUG("DWG library cleaned up");
}

DfDbHostApplicationServices* dfdbHostApplicationServices() {
    return g_services;
}
