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

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const char* text) {
    std::wstring out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned long c = *p;
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            c &= 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            c &= 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            c &= 0x07, extra = 3;
        else {
            out += static_cast<wchar_t>(0xFFFD);
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        out += static_cast<wchar_t>(ok ? c : 0xFFFD);
    }
    return out;
}

std::wstring AsciiUpper(std::wstring text) {
    for (auto& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

} // namespace detail
} // namespace csmap
