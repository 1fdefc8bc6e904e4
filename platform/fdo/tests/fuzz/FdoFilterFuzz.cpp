// Filter and expression text from arbitrary bytes: parsing never crashes, and
// whatever parses prints a text that parses back to the same text.
#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::wstring Decode(const uint8_t* data, size_t size) {
    // Bytes below 0xF0 are characters of their own; 0xF0 and above start a
    // character of the upper planes so that names outside ASCII are reached.
    std::wstring s;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] >= 0xF0 && i + 1 < size) {
            s += static_cast<wchar_t>(0x100 + (data[i] & 0x0F) * 0x1000 + data[i + 1] * 16);
            ++i;
        } else {
            s += static_cast<wchar_t>(data[i]);
        }
    }
    return s;
}

template <class T> void CheckFixedPoint(const std::wstring& text) {
    T* first = nullptr;
    try {
        first = T::Parse(text.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return;
    }
    std::wstring once;
    try {
        once = first->ToString();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        first->Release();
        return;
    }
    first->Release();
    T* second = nullptr;
    try {
        second = T::Parse(once.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        abort(); // canonical text must parse
    }
    std::wstring twice = second->ToString();
    second->Release();
    if (twice != once)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = Decode(data, size);
    CheckFixedPoint<FdoFilter>(text);
    CheckFixedPoint<FdoExpression>(text);
    return 0;
}
