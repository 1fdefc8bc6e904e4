#pragma once

#include <string>

#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"

namespace orv {

// The model-settings file beside a 3D model: its coordinate system and offset. A text file
// of one byte per character: the header line, then "key = value" lines.
class SVCORE_EXPORT PosFile {
public:
    enum Version { VersionNone = 0, Version1_0 = 1 };

    PosFile();
    PosFile(const PosFile& other);
    PosFile& operator=(const PosFile& other);
    ~PosFile();

    Version getVersion() const { return version; }

    // False for a missing or unreadable file or a wrong first line (version VersionNone,
    // other fields untouched). Keys the file does not give leave their fields as they were.
    static bool Load(const std::wstring& path, PosFile& record);
    // False when the file cannot be written, or when srs cannot be written faithfully in
    // one byte per character on one line (characters above U+00FF, line breaks); the file is
    // then left as it was.
    bool save(const std::wstring& path) const;

    Vec3d offset;
    std::wstring srs;
    Version version;
};

} // namespace orv
