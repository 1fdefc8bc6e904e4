#include "Proj.h"

namespace csmap {
namespace detail {

OwnedContext::OwnedContext() : m_ctx(proj_context_create()) {
    proj_context_set_enable_network(m_ctx, 0);
    proj_log_level(m_ctx, PJ_LOG_NONE);
}

OwnedContext::~OwnedContext() {
    proj_context_destroy(m_ctx);
}

PJ_CONTEXT* ThreadContext() {
    thread_local OwnedContext context;
    return context.get();
}

// PROJ offers no way to clear a context's error without an object of that context (and
// clearing through no object would touch the process-wide default context), so the text may
// be that of an earlier failure on this thread; it only ever goes into error details.
std::wstring LastError(PJ_CONTEXT* ctx) {
    int code = proj_context_errno(ctx);
    if (code == 0)
        return std::wstring();
    const char* text = proj_context_errno_string(ctx, code);
    return FromUtf8(text);
}

std::wstring AsciiUpper(std::wstring text) {
    for (auto& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

} // namespace detail
} // namespace csmap
