#pragma once

#include "Application/DwgLibrary.h"

// The program's host services for the DWG library: above all, where its font, shape, pattern
// and other support files are found.
class DfDsHostApp : public DfDbHostApplicationServices {
public:
    DfDsHostApp();

    // Searches the program folder, the working folder, then the folders of PATH, adding the
    // default extension of the hint when the name has none: 0 when found and the full path
    // fits the buffer with its terminator, else 76.
    int LocateFile(wchar_t* buffer, int length, const wchar_t* fileName, DfDbDatabase* database,
                   int hint) override;
};

// Registers the host services once per process. Throws std::runtime_error ("Failed to setup
// host application services.") when the library refuses them.
void SetUpDwgHost();
// Releases what SetUpDwgHost made; nothing when it made nothing.
void CleanUpDwgHost();
// The registered host; null before set-up and after clean-up.
DfDsHostApp* DwgHost();
