#pragma once
// Helpers shared by the provider tests: text conversions for messages,
// exception capture, temporary folders and connections by provider name.
#include "Fdo/Fdo.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoIConnection.h"

#include <cstdio>
#include <ftw.h>
#include <string>
#include <unistd.h>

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

/// A folder of its own ("/tmp/<prefix>-XXXXXX"), removed with everything in
/// it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix) {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        const char* d = mkdtemp(tmpl.data());
        if (d)
            m_path = d;
    }
    ~TempDir() {
        if (!m_path.empty())
            nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    static int Remove(const char* path, const struct stat*, int, struct FTW*) {
        return std::remove(path);
    }
    std::string m_path;
};

/// A new, closed connection of a provider through the registry.
inline FdoIConnection* Connect(const wchar_t* provider) {
    FdoPtr<IConnectionManager> manager = FdoFeatureAccessManager::GetConnectionManager();
    return manager->CreateConnection(provider);
}

} // namespace provider_test
