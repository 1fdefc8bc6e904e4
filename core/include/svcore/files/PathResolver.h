#pragma once

#include <string>
#include <vector>

#include "svcore/SvCoreExport.h"

namespace orv {

// Finds a file named by a relative path in an ordered list of search folders; the folder
// pushed last wins. Folders are kept as given (they may be relative).
//
// The names come from tile and model files, which travel between users: a name resolves only
// to a file inside one of the folders. An absolute name outside all of them, a name whose ".."
// steps out, or one that leads out through a symbolic link is refused with an error naming it.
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
    // out is an absolute name inside one of the folders unchanged, the found path in slash
    // form (completed against the working folder when the folder was relative), or empty when
    // nothing was found or the name was refused.
    void resolve(std::wstring& out, const std::wstring& name, std::wstring* folderUsed) const;
    // True for a name that resolve refuses (rather than finds nothing for).
    bool refuses(const std::wstring& name) const;

private:
    enum class Found { Yes, No, Refused };
    Found find(std::wstring& out, const std::wstring& name, std::wstring* folderUsed) const;
    // Whether `path` lies inside one of the folders, by its text and, when it exists, once
    // links are resolved.
    bool inside(const std::wstring& path) const;

    std::vector<std::wstring> m_paths;
};

} // namespace orv
