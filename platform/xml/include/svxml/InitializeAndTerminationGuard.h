#pragma once

#include "svxml/SvXmlExport.h"

namespace orv {
namespace XML {

// Keeps the XML parser's process-wide state alive while it exists. Guards nest and may be made
// on any thread: the state is set up by the first live guard and torn down with the last one,
// so every DOM document and parser must be gone before the last guard ends (the documents
// ParseDocument returns hold a guard of their own for that reason).
class SVXML_EXPORT InitializeAndTerminationGuard {
public:
    InitializeAndTerminationGuard();
    ~InitializeAndTerminationGuard();
    InitializeAndTerminationGuard(const InitializeAndTerminationGuard&) = delete;
    InitializeAndTerminationGuard& operator=(const InitializeAndTerminationGuard&) = delete;

    // False when the parser could not be set up (then no parse succeeds).
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace XML
} // namespace orv
