#pragma once

#include "Vesk/DdsCodec.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The graphics layer's DDS files read and written by the core runtime's DDS code
// (orv::DDSFileUtil), the one DDS reader of the program. Cube maps are read and written face by
// face through the same code; only the header's cube-map flags are set on the file.
class SVVISUAL_EXPORT VeskDdsCodec : public Vesk::Devices::IDdsCodec {
public:
    bool Read(const std::wstring& path, Vesk::Devices::DdsImage* image,
              std::wstring* error) override;
    bool Write(const std::wstring& path, const Vesk::Devices::DdsImage& image,
               std::wstring* error) override;

    // Installs the process's one codec in the graphics layer (again: no change).
    static void Install();
};

} // namespace orv
