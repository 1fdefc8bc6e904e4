#pragma once
// Helpers shared by the provider tests: text conversions for messages,
// exception capture, temporary folders and connections by provider name.
#include "Fdo/Fdo.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoIConnection.h"

#include "svtest/TempDir.h"

#include <string>

namespace provider_test {

inline std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w)
        s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

/// Message of an FDO exception thrown by `f`, or "" when nothing was thrown.
template <class F> std::wstring ErrorOf(F f) {
    try {
        f();
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        return e->GetExceptionMessage();
    }
    return std::wstring();
}

/// A folder of its own ("<prefix>-XXXXXX" in the temporary folder), removed
/// with everything in it at the end.
class TempDir : public svtest::TempDir {
public:
    explicit TempDir(const std::string& prefix) : svtest::TempDir(prefix) {}
    const std::string& Path() const { return path(); }
    std::string File(const std::string& name) const { return sub(name); }
};

/// A new, closed connection of a provider through the registry.
inline FdoIConnection* Connect(const wchar_t* provider) {
    FdoPtr<IConnectionManager> manager = FdoFeatureAccessManager::GetConnectionManager();
    return manager->CreateConnection(provider);
}

} // namespace provider_test
