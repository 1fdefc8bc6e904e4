#pragma once

// PROJ plumbing of the layer: contexts, owned PROJ objects and text conversion.

#include <memory>
#include <string>

#include <proj.h>

#include "Utf8Text.h"

namespace csmap {
namespace detail {

struct PjDeleter {
    void operator()(PJ* p) const {
        if (p)
            proj_destroy(p);
    }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// A PROJ context without network access and without log output to stderr.
class OwnedContext {
public:
    OwnedContext();
    ~OwnedContext();
    OwnedContext(const OwnedContext&) = delete;
    OwnedContext& operator=(const OwnedContext&) = delete;
    PJ_CONTEXT* get() const { return m_ctx; }

private:
    PJ_CONTEXT* m_ctx;
};

// The calling thread's context; PROJ objects made with it must stay on this thread.
PJ_CONTEXT* ThreadContext();

// Last error of a context as text (empty when none).
std::wstring LastError(PJ_CONTEXT* ctx);

// Upper-cases ASCII letters only.
std::wstring AsciiUpper(std::wstring text);

} // namespace detail
} // namespace csmap
