#pragma once

#include <string>
#include <vector>

#include "svcore/SvCoreExport.h"

namespace orv {

// Finds a file named by a relative path in an ordered list of search folders; the folder
// pushed last wins. Folders are kept as given (they may be relative).
class SVCORE_EXPORT PathResolver {
public:
    PathResolver() = default;
    PathResolver(const PathResolver& other) = default;
    PathResolver& operator=(const PathResolver& other) = default;
    ~PathResolver() = default;

    void push(const std::wstring& folder);
    // Does nothing on an empty list.
    void pop();
    // The list must not be empty.
    std::wstring& top();
    const std::wstring& top() const;
    const std::vector<std::wstring>& paths() const;

    bool canResolve(const std::wstring& name) const;
    // out is the absolute name unchanged, the found path in slash form (completed against the
    // working folder when the folder was relative), or empty when nothing was found.
    void resolve(std::wstring& out, const std::wstring& name, std::wstring* folderUsed) const;

private:
    std::vector<std::wstring> m_paths;
};

} // namespace orv
