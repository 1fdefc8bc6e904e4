#pragma once

#include <memory>
#include <string>

#include "townweave/content/Content.h"

namespace orv {

// One content as a small XML file: root <content version="1" type name [colorOrTexture]
// [modelFile]> with one <property key value/> per property. The id is not stored: it is the
// file's place in the library.
class ContentFile {
public:
    // Null, with the reason in error, when the file cannot be read or is not a content file.
    static std::unique_ptr<Content> Read(const std::wstring& path, const std::wstring& id,
                                         std::wstring& error);
    static std::string Write(const Content& content);
};

} // namespace orv
