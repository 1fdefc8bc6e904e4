/*
 * Passes conversions between wide text and UTF-8 on to FdoStringUtility, and turns a message into
 * a thrown FDO exception of the command, connection or schema kind.
 */
#include "ProviderText.h"

#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoStringUtility.h"

namespace provider_support {

std::string ToUtf8(const std::wstring& text) {
    return FdoStringUtility::Utf8FromUnicode(text);
}

std::string ToUtf8(FdoString* text) {
    std::string out;
    ToUtf8(text, out);
    return out;
}

void ToUtf8(FdoString* text, std::string& out) {
    FdoStringUtility::Utf8FromUnicode(text, out);
}

std::wstring FromUtf8(const char* text) {
    return FdoStringUtility::UnicodeFromUtf8(text);
}

std::wstring FromUtf8(const char* text, size_t length) {
    return FdoStringUtility::UnicodeFromUtf8(text, length);
}

std::wstring FromUtf8(const std::string& text) {
    // Passing the size keeps text after an embedded NUL, where the pointer-only overload would
    // stop reading.
    return FromUtf8(text.data(), text.size());
}

void FromUtf8(const std::string& text, std::wstring& out) {
    FdoStringUtility::UnicodeFromUtf8(text.data(), text.size(), out);
}

void ThrowCommand(const std::wstring& message) {
    // FDO exceptions travel as pointers, so a handler has to catch the pointer type.
    throw FdoCommandException::Create(message.c_str());
}

void ThrowConnection(const std::wstring& message) {
    throw FdoConnectionException::Create(message.c_str());
}

void ThrowSchema(const std::wstring& message) {
    throw FdoSchemaException::Create(message.c_str());
}

} // namespace provider_support
