#include "svcore/files/PathResolver.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {

namespace {

// The elements of a path made absolute, with "." and ".." applied to its text; empty when it
// cannot be made absolute.
std::vector<std::wstring> AbsoluteElements(const std::wstring& path) {
    std::vector<std::wstring> out;
    try {
        File::NormalizedPath(File::IsAbsolute(path) ? path : File::AbsoluteFilePath(path), out);
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

// Whether `path` lies below `root`, whole elements compared as the file system does.
bool Below(const std::vector<std::wstring>& root, const std::vector<std::wstring>& path) {
    return !root.empty() && path.size() > root.size() &&
           std::equal(root.begin(), root.end(), path.begin());
}

// The path with every link resolved; empty when it does not exist.
std::wstring RealPath(const std::wstring& path) {
    std::wstring slashed = path;
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(W2A_SLOW(slashed).c_str(), nullptr),
                                                     &std::free);
    return real ? A2W_SLOW(real.get()) : std::wstring();
}

} // namespace

void PathResolver::push(const std::wstring& folder) {
    m_paths.push_back(folder);
}

void PathResolver::pop() {
    if (!m_paths.empty())
        m_paths.pop_back();
}

std::wstring& PathResolver::top() {
    return m_paths.back();
}

const std::wstring& PathResolver::top() const {
    return m_paths.back();
}

const std::vector<std::wstring>& PathResolver::paths() const {
    return m_paths;
}

bool PathResolver::inside(const std::wstring& path) const {
    const std::vector<std::wstring> elements = AbsoluteElements(path);
    bool byText = false;
    for (const std::wstring& folder : m_paths)
        byText = byText || Below(AbsoluteElements(folder), elements);
    if (!byText)
        return false;
    // A link inside a folder may point anywhere: what exists must lie inside a folder once
    // links are resolved (a folder may itself be reached through links).
    const std::wstring real = RealPath(path);
    if (real.empty())
        return true;
    std::vector<std::wstring> realElements;
    File::NormalizedPath(real, realElements);
    for (const std::wstring& folder : m_paths) {
        const std::wstring realFolder = RealPath(folder);
        if (realFolder.empty())
            continue;
        std::vector<std::wstring> root;
        File::NormalizedPath(realFolder, root);
        if (Below(root, realElements))
            return true;
    }
    return false;
}

PathResolver::Found PathResolver::find(std::wstring& out, const std::wstring& name,
                                       std::wstring* folderUsed) const {
    out.clear();
    if (name.empty())
        return Found::No;
    if (File::IsAbsolute(name)) {
        if (!inside(name))
            return Found::Refused;
        out = name;
        return Found::Yes;
    }
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
        std::wstring path = File::ConcatPaths(*it, name);
        if (!File::Exists(path))
            continue;
        if (!inside(path))
            return Found::Refused;
        if (folderUsed)
            *folderUsed = *it;
        out = File::IsAbsolute(path) ? path : File::AbsoluteFilePath(path);
        return Found::Yes;
    }
    // A name found nowhere that would lead out of every folder is refused all the same.
    for (const std::wstring& folder : m_paths)
        if (inside(File::ConcatPaths(folder, name)))
            return Found::No;
    return m_paths.empty() ? Found::No : Found::Refused;
}

bool PathResolver::canResolve(const std::wstring& name) const {
    std::wstring out;
    return find(out, name, nullptr) == Found::Yes;
}

void PathResolver::resolve(std::wstring& out, const std::wstring& name,
                           std::wstring* folderUsed) const {
    if (find(out, name, folderUsed) == Found::Refused)
        ORV_LOG_ERROR(L"The name " << name
                                   << L" leads out of the tile cache and model folders; it is "
                                      L"not read.");
}

bool PathResolver::refuses(const std::wstring& name) const {
    std::wstring out;
    return find(out, name, nullptr) == Found::Refused;
}

} // namespace orv
