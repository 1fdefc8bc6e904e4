/*
 * Creates translators through a replaceable factory: SetMaker installs it and Create calls it.
 * Until one is installed, Create returns null.
 */
#include "svcoreapi/Import/FdoToJsTranslator.h"

#include <mutex>

namespace orv {

namespace {

std::mutex g_makerMutex;

// Built on first use, so it exists whenever SetMaker is called. Callers must hold g_makerMutex
// while they use the reference.
FdoToJsTranslator::Maker& InstalledMaker() {
    static FdoToJsTranslator::Maker maker;
    return maker;
}

} // namespace

FdoToJsTranslator::~FdoToJsTranslator() = default;

void FdoToJsTranslator::SetMaker(Maker maker) {
    std::lock_guard<std::mutex> lock(g_makerMutex);
    InstalledMaker() = std::move(maker);
}

std::unique_ptr<FdoToJsTranslator> FdoToJsTranslator::Create(const SchemaInfo& schema,
                                                             const fdo::TableDef& source,
                                                             const std::wstring& targetClass) {
    // The maker is copied under the lock but called outside it, so a maker may itself call Create
    // or SetMaker without blocking on the mutex.
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(g_makerMutex);
        maker = InstalledMaker();
    }
    return maker ? maker(schema, source, targetClass) : nullptr;
}

} // namespace orv
