#include "svcore/files/PathResolver.h"

#include "svcore/files/File.h"

namespace orv {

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

bool PathResolver::canResolve(const std::wstring& name) const {
    if (name.empty())
        return false;
    if (File::IsAbsolute(name))
        return true;
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it)
        if (File::Exists(File::ConcatPaths(*it, name)))
            return true;
    return false;
}

void PathResolver::resolve(std::wstring& out, const std::wstring& name,
                           std::wstring* folderUsed) const {
    if (File::IsAbsolute(name)) {
        out = name;
        return;
    }
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
        out = File::ConcatPaths(*it, name);
        if (!File::Exists(out))
            continue;
        if (folderUsed)
            *folderUsed = *it;
        if (!File::IsAbsolute(out))
            out = File::AbsoluteFilePath(out);
        return;
    }
    out.clear();
}

} // namespace orv
