#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "svxmlguard/SvXmlGuardExport.h"

namespace orv {

// What one kind of XML document may hold.
struct XmlGuardLimits {
    // The files of the program's formats (explorer, themes, tooltips, draw tools, storyboards,
    // style catalogues and contents, atlas descriptions) stay far below this: the explorer
    // file of the explorer benchmark, 2,000 feature types with 20,000 subsets, is 5.2 MiB, a
    // twelfth of the limit.
    static constexpr std::uint64_t kModelFileBytes = std::uint64_t(64) << 20;
    // The formats nest about ten elements deep (subsets in subsets of the explorer go deepest).
    static constexpr int kDepth = 256;

    std::uint64_t maxBytes = kModelFileBytes;
    int maxDepth = kDepth;
};

// The check every XML document that a model, a shared folder or a peer hands the program passes
// before a parser reads it. The parsers here build trees by recursion or slow down with the
// square of the nesting, so a document is refused when
// - it is larger than the limit;
// - its elements nest deeper than the limit (an element inside maxDepth open ones is too deep);
// - it declares entities (their text could hold markup that nests past the count; none of the
//   formats uses them);
// - it is in an encoding in which '<' and '>' are not the bytes or code units the scan counts:
//   UTF-8, UTF-16 and UTF-32 (by byte-order mark or by the first characters), and the single-
//   and multi-byte encodings that keep ASCII's markup characters are read; EBCDIC and the like
//   are refused.
// The scan reads each byte a bounded number of times and holds no stack: its time and memory
// do not depend on the nesting. It does not check that the document is well-formed; the
// parser that follows does.
class SVXMLGUARD_EXPORT XmlGuard {
public:
    // Empty when the document may be parsed; otherwise the reason, naming the document by the
    // name given (its path, or what it is when it is no file). Names, paths and reasons are
    // UTF-8: the check sits below the libraries that convert text.
    static std::string Check(const char* bytes, std::size_t size, const std::string& name,
                             const XmlGuardLimits& limits = XmlGuardLimits());

    // Reads the file whole into bytes when it passes the check; false with the reason
    // otherwise (a file larger than the limit is refused before it is read).
    static bool ReadFile(const std::string& path, std::string& bytes, std::string& error,
                         const XmlGuardLimits& limits = XmlGuardLimits());

    // The reason a document of that many bytes is refused; empty when it is within the limit.
    static std::string CheckSize(std::uint64_t size, const std::string& name,
                                 const XmlGuardLimits& limits = XmlGuardLimits());
};

} // namespace orv
