/*
 * Pairs every successful Initialize of Xerces-C with one Terminate, both under a single
 * process-wide mutex. A guard whose Initialize threw keeps m_ok false and skips Terminate, so the
 * library's count stays balanced.
 */
#include "svxml/InitializeAndTerminationGuard.h"

#include <cstdio>
#include <mutex>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace orv {
namespace XML {

namespace {

// Xerces-C counts Initialize and Terminate itself but not under a lock.
std::mutex& initMutex() {
    // Built on first use, so a guard made during static initialisation finds it ready.
    static std::mutex m;
    return m;
}

} // namespace

InitializeAndTerminationGuard::InitializeAndTerminationGuard() {
    std::lock_guard<std::mutex> lock(initMutex());
    try {
        xercesc::XMLPlatformUtils::Initialize();
        m_ok = true;
    } catch (const xercesc::XMLException&) {
        std::fputs("svxml: the XML parser could not be initialised\n", stderr);
    }
}

InitializeAndTerminationGuard::~InitializeAndTerminationGuard() {
    if (!m_ok)
        return;
    std::lock_guard<std::mutex> lock(initMutex());
    xercesc::XMLPlatformUtils::Terminate();
}

} // namespace XML
} // namespace orv
